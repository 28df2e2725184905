-- The icon caches' entries: the picture file (its hash text) of users (150) and of statuses
-- (10734). Tests record hashes with ctl_icon_hash as the superuser.

create table icon_hashes (
    kind  text not null check (kind in ('user', 'status')),
    id    bigint not null,
    hash  text not null,
    primary key (kind, id)
);

create function ctl_icon_hash(icon_kind text, object_id bigint, hash_text text) returns void
language sql volatile as $$
    insert into icon_hashes(kind, id, hash) values (icon_kind, object_id, hash_text)
    on conflict (kind, id) do update set hash = excluded.hash;
$$;

-- The client reads the columns "uid" and "name": one row per existing user, with the hash
-- of the user's picture or null.
drop function "usersAvatars"(integer[]);
create function "usersAvatars"(ids integer[]) returns table(uid integer, name text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query
        select u.id::integer, h.hash
          from users u left join icon_hashes h on h.kind = 'user' and h.id = u.id
         where u.id = any(ids) order by u.id;
end $$;

-- One row per asked status that exists or has a recorded picture.
create function "statusIconHashs"(ids bigint[]) returns table(uid bigint, name text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query
        select a.id, h.hash
          from (select distinct unnest(ids) as id) a
          left join icon_hashes h on h.kind = 'status' and h.id = a.id
         where h.id is not null or exists (select 1 from statuses s where s.id = a.id)
         order by a.id;
end $$;

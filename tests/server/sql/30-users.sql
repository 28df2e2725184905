-- Users and personal pages: the functions of the query catalogue's entries that the request
-- engine sends (3 the modification mark, 4 is the server's now(), 103 and 104 the names,
-- 124 a change of name, 150 the avatars, 158 a new personal page, 159 an instance of it).
-- Each one runs for the transaction's session user (get_usid(): no session, no answer).

create table pages (
    id       bigserial primary key,
    user_id  bigint not null references users on delete cascade,
    title    text not null,
    kind     text not null,
    body     text not null,
    created  timestamptz not null default clock_timestamp()
);

create table page_instances (
    id       bigserial primary key,
    page_id  bigint not null references pages on delete cascade,
    user_id  bigint not null references users on delete cascade
);

-- The caller, or an administrator, may act for a user.
create function srv_may_act_for(uid bigint) returns boolean
language sql stable as $$
    select uid = get_usid() or exists (select 1 from users where id = get_usid() and is_admin)
$$;

-- 3: the server's modification mark (milliseconds of the server's clock).
create function "getBaseMTM"() returns bigint
language plpgsql stable as $$
begin
    perform get_usid();
    return (extract(epoch from clock_timestamp()) * 1000)::bigint;
end $$;

-- 103, 104: the first word of the user's name, and the rest.
create function "userGetFirstName"(uid integer) returns text
language plpgsql stable as $$
begin
    perform get_usid();
    return (select split_part(name, ' ', 1) from users where id = uid);
end $$;

create function "userGetLastName"(uid integer) returns text
language plpgsql stable as $$
begin
    perform get_usid();
    return (select trim(substr(name, length(split_part(name, ' ', 1)) + 1)) from users where id = uid);
end $$;

-- 124: a new name; the user's id back.
create function "userNameUpdate"(uid integer, first text, last text) returns integer
language plpgsql volatile as $$
begin
    if not srv_may_act_for(uid) then
        raise exception 'msg--You may change only your own name#403--';
    end if;
    update users set name = trim(coalesce(first, '') || ' ' || coalesce(last, '')) where id = uid;
    if not found then
        raise exception 'msg--No such user#404--';
    end if;
    return uid;
end $$;

-- 150: the users' avatars, one row per user that exists (no pictures are kept here).
create function "usersAvatars"(ids integer[]) returns table(uid integer, avatar text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select u.id::integer, null::text from users u where u.id = any(ids) order by u.id;
end $$;

-- 158: a personal page of the user; its row back.
create function "pageUserAdd"(uid integer, page_title text, page_kind text, page_body text)
returns table(id bigint, title text, kind text)
language plpgsql volatile as $$
#variable_conflict use_column
begin
    if not srv_may_act_for(uid) then
        raise exception 'msg--You may add pages only for yourself#403--';
    end if;
    return query insert into pages(user_id, title, kind, body)
                 values (uid, coalesce(page_title, ''), coalesce(page_kind, ''), coalesce(page_body, ''))
                 returning pages.id, pages.title, pages.kind;
end $$;

-- 159: an instance of one of the user's pages; the instance's and the page's ids back.
create function "pageUserInstance"(uid integer, page bigint) returns table(id bigint, page_id bigint)
language plpgsql volatile as $$
#variable_conflict use_column
begin
    if not srv_may_act_for(uid) then
        raise exception 'msg--You may open only your own pages#403--';
    end if;
    if not exists (select 1 from pages p where p.id = page and p.user_id = uid) then
        raise exception 'msg--No such page#404--';
    end if;
    return query insert into page_instances(page_id, user_id) values (page, uid)
                 returning page_instances.id, page_instances.page_id;
end $$;

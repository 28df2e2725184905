-- Plug-ins and the file-share module: the plug-in list "pluginList" (464, 465), the active
-- packages "pluginsActive_01" (466), the module's releases "_release_latest" (5), and
-- universe attributes that a test sets for its own universes.
--
-- Both plug-in lists show only the universes of the session's user, so tests that make a
-- universe of their own see only their own rows. The columns the client reads by position
-- come first, in its order.

create table plugins (
    id          bigint primary key,
    universe_id bigint not null references universes,
    -- the shared folder of a network plug-in, and the text the client shows
    path        text not null default '',
    -- 1 or 4 withdrawn, 2 a network plug-in
    flags       integer not null default 0,
    -- the package of a package plug-in ("pluginsActive_01" lists those with a package)
    package     text,
    title       text not null default '',
    version     text not null default '',
    hash        text not null default ''
);

create function "pluginList"()
returns table(mtm bigint, uid bigint, path text, title text, flags integer, unid integer)
language sql stable as $$
    select 1::bigint, p.id, p.path, p.title, p.flags, p.universe_id::integer
      from plugins p where p.universe_id in (select srv_my_universes()) order by p.id
$$;

create function "pluginsActive_01"()
returns table(uid bigint, package text, title text, path text, unid integer, a5 integer, version_id bigint,
              a7 integer, version text, hash text)
language sql stable as $$
    select p.id, p.package, p.title, p.path, p.universe_id::integer, 0, p.id, 0, p.version, p.hash
      from plugins p
     where p.package is not null and p.flags & 7 = 0 and p.universe_id in (select srv_my_universes())
     order by p.id
$$;

-- The module's releases; the client asks for the newest one of a kind after its version.
-- A release made for one user (tests running side by side) is seen by that user alone.
create table releases (
    id        bigint primary key,
    kind      integer not null,
    hash      text not null,
    released  timestamp not null,
    for_user  bigint
);

create function "_release_latest"(kind integer, after timestamp)
returns table(id bigint, kind integer, hash text, released text)
language sql stable as $$
    select r.id, r.kind, r.hash, to_char(r.released, 'YYYY-MM-DD"T"HH24:MI:SS.MS')
      from releases r
     where r.kind = "_release_latest".kind and r.released > "_release_latest".after
       and (r.for_user is null or r.for_user = get_usid())
     order by r.released desc limit 1
$$;

-- Attributes a test gives its own universes (a row with a null value: not set); the others
-- keep the registry's made-up values.
create table universe_attributes (
    universe_id bigint not null references universes,
    attr        integer not null,
    value       text,
    primary key (universe_id, attr)
);

create or replace function "attributeUniverse"(uni integer, attr integer) returns text
language sql stable as $$
    select case
        when uni not in (select srv_my_universes()) then null
        when exists (select 1 from universe_attributes a
                      where a.universe_id = uni and a.attr = "attributeUniverse".attr)
            then (select a.value from universe_attributes a
                   where a.universe_id = uni and a.attr = "attributeUniverse".attr)
        else 'attr ' || attr || ' of ' || uni
    end
$$;

-- The reference lists of the client's shared model registry: universes (400), languages
-- (301), projects (408 to 411), users (10900 to 10903), tags (401, 419), activities (404,
-- 405), statuses (425 to 428), checks (478, 479), user properties (481, 482, 10918, 10919),
-- universe attributes (434 to 440), and the per-id answers "getUnid" (517),
-- "getProjectID_byTaskID" (800), "getUnid_byPrj" (801) and "getDefaultTaskID_byPrjID" (802).
-- Every list shows only the universes of the session's user. The columns that the client
-- reads by position come first, in its order; the rest are the server's.

alter table universes add column created timestamptz not null default '2024-01-01 00:00:00+00';

create table tag_schemas (
    id           bigint primary key,
    universe_id  bigint not null references universes,
    name         text not null,
    value_type   integer not null default 0,
    flags        integer not null default 0,
    deleted      boolean not null default false
);

create table activities (
    id           bigint primary key,
    universe_id  bigint not null,
    name         text not null,
    owner_id     bigint references users
);

create table checks (
    id           bigint primary key,
    universe_id  bigint not null references universes,
    body         text not null
);

create function srv_my_universes() returns setof bigint
language sql stable as $$ select universe_id from universe_users where user_id = get_usid() $$;

-- 400 and 102 read the same function: 102 takes "uid" by name, 400 the universe in column 1.
drop function "uniUserList_00"(bigint);
create function "uniUserList_00"(uid bigint)
returns table(mtm bigint, uid integer, name text, creationtime timestamptz)
language sql stable as $$
    select 1::bigint, u.id::integer, u.name, u.created
      from universe_users m join universes u on u.id = m.universe_id
     where m.user_id = "uniUserList_00".uid order by u.id
$$;

create function "uniFlags"(uni integer) returns integer language sql stable as $$ select 0 $$;

create function "attributeUniverse"(uni integer, attr integer) returns text
language sql stable as $$
    select case when uni in (select srv_my_universes()) then 'attr ' || attr || ' of ' || uni end
$$;

create function "langList_00"() returns table(id integer, name text)
language sql stable as $$ values (1, 'English'), (2, 'Deutsch') $$;

create function "listProjects_04"(del boolean)
returns table(mtm bigint, uid bigint, root bigint, name text, a4 integer, a5 integer, a6 integer,
              a7 integer, a8 integer, unid integer)
language sql stable as $$
    select 1::bigint, p.id,
           (select min(t.id) from tasks t where t.project_id = p.id and t.parent_id is null),
           p.name, 0, 0, 0, 0, 0, p.universe_id::integer
      from projects p where p.universe_id in (select srv_my_universes()) order by p.id
$$;

create function "userList"() returns table(uid integer)
language sql stable as $$
    select distinct user_id::integer from universe_users where universe_id in (select srv_my_universes())
$$;

create function "userListByUniverse"(uni integer, deleted integer) returns table(uid integer, state integer)
language sql stable as $$
    select user_id::integer, 0 from universe_users
     where universe_id = uni and uni in (select srv_my_universes())
$$;

create function "userNameDisplay"(uid integer) returns text
language sql stable as $$ select name from users where id = uid $$;
create function "userGetLogin"(uid integer) returns text
language sql stable as $$ select login from users where id = uid $$;
create function "userGetEmail"(uid integer) returns text
language sql stable as $$ select email from users where id = uid $$;
create function "userGetPhone"(uid integer) returns text language sql stable as $$ select ''::text $$;
create function "userGetIcq"(uid integer) returns text language sql stable as $$ select ''::text $$;

create function "tagSchemaList_01"(del boolean)
returns table(mtm bigint, uid bigint, type integer, name text, unid integer, flags integer)
language sql stable as $$
    select 1::bigint, id, value_type, name, universe_id::integer, flags from tag_schemas
     where universe_id in (select srv_my_universes()) and (del or not deleted)
$$;

create function "listActivities"(del boolean)
returns table(mtm bigint, uid bigint, owner bigint, code text, name text, unid integer)
language sql stable as $$
    select 1::bigint, id, owner_id, 'a' || id, name, universe_id::integer from activities
     where universe_id = 0 or universe_id in (select srv_my_universes()) order by id
$$;

create function "statusList_01"()
returns table(uid bigint, name text, kind integer, color integer, icon text, a5 integer, a6 integer,
              unid integer, a8 integer, a9 integer, order_no integer)
language sql stable as $$
    select id, name, case when is_closed then 3 else 1 end, 0, '', 0, 0, universe_id::integer, 0, 0, ord
      from statuses where universe_id in (select srv_my_universes())
$$;

create function "statusList_02"(del boolean)
returns table(uid bigint, name text, kind integer, color integer, icon text, a5 integer, a6 integer,
              unid integer, a8 integer, a9 integer, order_no integer)
language sql stable as $$ select * from "statusList_01"() $$;

create function "checkList"(uni integer default null)
returns table(uid bigint, unid integer, a2 integer, owner bigint, a4 integer, editor bigint, mtm bigint,
              text text)
language sql stable as $$
    select id, universe_id::integer, 0, null::bigint, 0, null::bigint, 1::bigint, body from checks
     where universe_id in (select srv_my_universes()) and (uni is null or universe_id = uni) order by id
$$;

create function "userPropsScheme"() returns table(mtm bigint, uid bigint, unid integer, name text)
language sql stable as $$ select 1::bigint, 1::bigint, 1, 'Shoe size' where false $$;

create function "usersProps"() returns table(mtm bigint, uid bigint, unid integer, prop bigint, value text)
language sql stable as $$ select 1::bigint, 1::bigint, 1, 1::bigint, '' where false $$;

create function "getUnid"(task bigint) returns integer
language sql stable as $$
    select p.universe_id::integer from tasks t join projects p on p.id = t.project_id
     where t.id = task and p.universe_id in (select srv_my_universes())
$$;

create function "getUnid_byPrj"(project bigint) returns integer
language sql stable as $$
    select universe_id::integer from projects where id = project and universe_id in (select srv_my_universes())
$$;

create function "getProjectID_byTaskID"(task bigint) returns bigint
language sql stable as $$
    select t.project_id from tasks t join projects p on p.id = t.project_id
     where t.id = task and p.universe_id in (select srv_my_universes())
$$;

create function "getDefaultTaskID_byPrjID"(project bigint) returns bigint
language sql stable as $$
    select min(t.id) from tasks t join projects p on p.id = t.project_id
     where p.id = project and t.parent_id is null and p.universe_id in (select srv_my_universes())
$$;

-- Tests make their own reference rows.
create function ctl_registry_rows() returns void
language sql volatile as $$
    insert into activities(id, universe_id, name) values (10, 0, 'Any work'), (11, 1, 'Welding')
        on conflict do nothing;
    insert into tag_schemas(id, universe_id, name, value_type, flags) values
        (21, 1, 'Budget', 5, 2), (22, 1, 'Colour', 1, 0) on conflict do nothing;
    insert into checks(id, universe_id, body) values (31, 1, 'Gloves on') on conflict do nothing;
$$;

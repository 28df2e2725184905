-- The writers and readers of the plug-in data API: tag values (1000 to 1006), assignments
-- (136, 504), budgets and payments (546, 547), hashtags of tasks, messages and attachments
-- (554, 610, 707), check items by name and by value (565, 566), attachment flags and groups
-- (702, 708). Like the readers of sql/40-tasks.sql they act for any session; they refuse
-- what names no row (an unknown tag, task, user, element or check item) with the service's
-- error form.

-- The elements of enumeration tags (types 1 and 4).
create table tag_elements (
    id      bigint primary key,
    tag_id  bigint not null references tag_schemas,
    name    text not null
);

-- Users allocated to tasks (mode 1); the Gantt area keeps other modes in the same table.
create table if not exists task_assignees (
    task_id  bigint not null references tasks on delete cascade,
    user_id  bigint not null,
    mode     integer not null,
    primary key (task_id, user_id, mode)
);

create table task_budgets (
    task_id  bigint primary key references tasks on delete cascade,
    budget   double precision not null
);

create table payments (
    id         bigint primary key default nextval('demo_ids'),
    task_id    bigint not null references tasks on delete cascade,
    user_id    bigint not null references users on delete cascade,
    flags      integer not null default 0,
    money      double precision not null,
    committed  timestamptz,
    comment    text not null default '',
    mtm        timestamptz not null default clock_timestamp()
);

-- Hashtags of tasks (kind 't'), messages ('m') and attachments ('a').
create table object_hashtags (
    kind       char(1) not null,
    object_id  bigint not null,
    hashtag    text not null,
    primary key (kind, object_id, hashtag)
);

create function srv_need_tasks(ids bigint[]) returns void
language plpgsql stable as $$
declare
    missing bigint;
begin
    select x into missing from unnest(ids) x where not exists (select 1 from tasks t where t.id = x) limit 1;
    if found then
        raise exception 'msg--Task not found: %#1--', missing;
    end if;
end $$;

-- The tag's type, or the service's error when there is no such tag.
create function srv_tag_type(tag bigint) returns integer
language plpgsql stable as $$
declare
    kind integer;
begin
    select value_type into kind from tag_schemas where id = tag and not deleted;
    if not found then
        raise exception 'msg--Tag not found: %#2--', tag;
    end if;
    return kind;
end $$;

-- One value of a tag on each task; `single` replaces what the tasks held before.
create function srv_tag_put(tag bigint, ids bigint[], new_value text, single boolean) returns void
language plpgsql volatile as $$
begin
    perform srv_need_tasks(ids);
    if single then
        delete from task_tags where tag_id = tag and task_id = any(ids);
    else
        delete from task_tags where tag_id = tag and task_id = any(ids) and value = new_value;
    end if;
    insert into task_tags(task_id, tag_id, value) select x, tag, new_value from unnest(ids) x;
end $$;

-- 1000
create function "tagTaskReset_a"(tag bigint, ids bigint[]) returns bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    perform srv_tag_type(tag);
    delete from task_tags where tag_id = tag and task_id = any(ids);
    return tag;
end $$;

-- 1001: the element names its tag; one element of a type-1 tag replaces the one before.
create function "tagTaskSetEnum_a"(elements bigint[], ids bigint[], on_off boolean) returns bigint
language plpgsql volatile as $$
declare
    e record;
    tasks bigint[] := ids;
begin
    perform get_usid();
    perform srv_need_tasks(tasks);
    for e in select x as id, el.tag_id from unnest(elements) x left join tag_elements el on el.id = x loop
        if e.tag_id is null then
            raise exception 'msg--Tag element not found: %#3--', e.id;
        end if;
        if on_off then
            perform srv_tag_put(e.tag_id, tasks, e.id::text, srv_tag_type(e.tag_id) = 1);
        else
            delete from task_tags where tag_id = e.tag_id and task_id = any(tasks) and value = e.id::text;
        end if;
    end loop;
    return cardinality(tasks);
end $$;

-- 1002 to 1004: one value replaces what the tasks held.
create function srv_tag_set(tag bigint, ids bigint[], new_value text) returns bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    perform srv_tag_type(tag);
    perform srv_tag_put(tag, ids, new_value, true);
    return tag;
end $$;

create function "tagTaskSetInt_a"(tag bigint, ids bigint[], new_value integer) returns bigint
language sql volatile as $$ select srv_tag_set(tag, ids, new_value::text) $$;

create function "tagTaskSetReal_a"(tag bigint, ids bigint[], new_value double precision) returns bigint
language sql volatile as $$ select srv_tag_set(tag, ids, new_value::text) $$;

create function "tagTaskSetStr_a"(tag bigint, ids bigint[], new_value text) returns bigint
language sql volatile as $$ select srv_tag_set(tag, ids, new_value) $$;

-- 1005: a type-5 tag holds one user, a type-6 tag adds them.
create function "tagTaskSetUser_a"(tag bigint, user_ids bigint[], ids bigint[], on_off boolean) returns bigint
language plpgsql volatile as $$
declare
    kind integer := srv_tag_type(tag);
    tasks bigint[] := ids;
    u bigint;
begin
    perform get_usid();
    foreach u in array user_ids loop
        if not exists (select 1 from users where id = u) then
            raise exception 'msg--User not found: %#4--', u;
        end if;
        if on_off then
            perform srv_tag_put(tag, tasks, u::text, kind <> 6);
        else
            delete from task_tags where tag_id = tag and task_id = any(tasks) and value = u::text;
        end if;
    end loop;
    return tag;
end $$;

-- 1006: the elements set on a task for a tag.
create function "tagTaskEnums"(task bigint, tag bigint)
returns table("subjectID" bigint, name text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select el.id, el.name from task_tags g join tag_elements el on el.id::text = g.value
                  where g.task_id = task and g.tag_id = tag and el.tag_id = tag;
end $$;

-- 136: allocates (1) or removes (0) users on tasks; the tasks.
create function "userAssignmentTask_a"(tasks bigint[], users bigint[], mode integer)
returns setof bigint
language plpgsql volatile as $$
declare
    u bigint;
begin
    perform get_usid();
    perform srv_need_tasks(tasks);
    foreach u in array users loop
        if not exists (select 1 from public.users where id = u) then
            raise exception 'msg--User not found: %#4--', u;
        end if;
    end loop;
    if mode = 1 then
        insert into task_assignees(task_id, user_id, mode)
            select t, u2, 1 from unnest(tasks) t, unnest(users) u2 on conflict do nothing;
    else
        delete from task_assignees a where a.task_id = any(tasks) and a.user_id = any(users) and a.mode = 1;
    end if;
    return query select unnest(tasks);
end $$;

-- 504: the tasks allocated to the users as (mark, id); flag 2 leaves out closed tasks.
create function "taskAssigned_byUsers_01"(user_ids bigint[], list_flags integer)
returns table(mtm timestamptz, uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select t.mtm, t.id from tasks t
                  where exists (select 1 from task_assignees a
                                 where a.task_id = t.id and a.user_id = any(user_ids) and a.mode = 1)
                    and (list_flags & 2 = 0 or not exists (select 1 from statuses s
                                                        where s.id = t.status_id and s.is_closed))
                  order by t.id;
end $$;

-- 546: sets the tasks' budget; null removes it.
create function "taskSetCosts_a"(ids bigint[], new_budget double precision) returns bigint
language plpgsql volatile as $$
declare
    tasks bigint[] := ids;
begin
    perform get_usid();
    perform srv_need_tasks(tasks);
    if new_budget is null then
        delete from task_budgets where task_id = any(tasks);
    else
        insert into task_budgets(task_id, budget) select x, new_budget from unnest(tasks) x
            on conflict (task_id) do update set budget = excluded.budget;
    end if;
    return cardinality(tasks);
end $$;

-- 547: the payments of a task; the catalogue's statement picks its columns by name.
create function "payTaskList"(task bigint)
returns table(mtm timestamptz, muid integer, uid bigint, taskid bigint, flags integer, money double precision,
              "commit" timestamptz, "comment" text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select p.mtm, p.user_id::integer, p.id, p.task_id, p.flags, p.money, p.committed, p.comment
                   from payments p where p.task_id = task order by p.id;
end $$;

create function srv_set_hashtags(object_kind char, ids bigint[], hashtags text[], add boolean) returns bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    if object_kind = 't' then
        perform srv_need_tasks(ids);
    end if;
    if add then
        insert into object_hashtags(kind, object_id, hashtag)
            select object_kind, o, h from unnest(ids) o, unnest(hashtags) h on conflict do nothing;
    else
        delete from object_hashtags g where g.kind = object_kind and g.object_id = any(ids)
                                       and g.hashtag = any(hashtags);
    end if;
    return cardinality(ids);
end $$;

-- 554, 610, 707
create function "htSetTask"(ids bigint[], hashtags text[], add boolean) returns bigint
language sql volatile as $$ select srv_set_hashtags('t', ids, hashtags, add) $$;

create function "htSetEvent"(ids bigint[], hashtags text[], add boolean) returns bigint
language sql volatile as $$ select srv_set_hashtags('m', ids, hashtags, add) $$;

create function "htSetAttachment"(ids bigint[], hashtags text[], add boolean) returns bigint
language sql volatile as $$ select srv_set_hashtags('a', ids, hashtags, add) $$;

-- 565: adds (or removes) the check items of these names on the tasks; an added item takes
-- the check of the same text when there is one.
create function "checkTaskSet"(ids bigint[], names text[], on_off boolean) returns bigint
language plpgsql volatile as $$
declare
    n text;
begin
    perform get_usid();
    perform srv_need_tasks(ids);
    foreach n in array names loop
        if on_off then
            insert into task_checks(task_id, check_id, name, position)
                select x, coalesce((select min(c.id) from checks c where c.body = n), nextval('demo_ids')), n,
                       coalesce((select max(tc.position) + 1 from task_checks tc where tc.task_id = x), 0)
                  from unnest(ids) x
                 where not exists (select 1 from task_checks tc where tc.task_id = x and tc.name = n);
        else
            delete from task_checks where task_id = any(ids) and name = n;
        end if;
    end loop;
    return cardinality(ids);
end $$;

-- 566: the value of check items.
create function "checkTaskSetValue"(ids bigint[], check_ids bigint[], new_value integer) returns bigint
language plpgsql volatile as $$
declare
    changed integer;
begin
    perform get_usid();
    update task_checks set value = new_value where task_id = any(ids) and check_id = any(check_ids);
    get diagnostics changed = row_count;
    if changed = 0 then
        raise exception 'msg--Check item not found#5--';
    end if;
    return changed;
end $$;

-- 702: the rows of the asked (message, group) pairs, in the layout of 700.
create function "listAttachmentsArrayGroupSecurity"(message_ids bigint[], group_ids bigint[])
returns table(created timestamptz, event_id bigint, mtm timestamptz, group_id integer, user_id bigint,
              hash text, tag_type integer, size bigint, name text, body text, uid bigint, flags integer)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select r.* from srv_attachment_rows(message_ids, true) r
                  where (r.event_id, r.group_id) in (select m, g
                                                       from unnest(message_ids, group_ids) as p(m, g));
end $$;

-- 708: the flag bits under the mask on the attachments.
create function "attachSetFlagsMulti"(ids bigint[], new_flags integer, mask integer) returns bigint
language plpgsql volatile as $$
declare
    changed integer;
begin
    perform get_usid();
    update attachments set flags = (flags & ~mask) | (new_flags & mask) where id = any(ids);
    get diagnostics changed = row_count;
    return changed;
end $$;

-- Tags of a test's own (ids from 7401): 7401 int, 7402 real, 7403 text, 7404 one element
-- (7411 "Red", 7412 "Blue"), 7405 elements (7413 "Small", 7414 "Large"), 7406 one user,
-- 7407 users; and the session's user `uid` made a member of their universe. A payment of
-- 12.5 by the demo user on `task`, when given.
create function ctl_pydata_rows(uid bigint, task bigint) returns void
language plpgsql volatile as $$
begin
    insert into tag_schemas(id, universe_id, name, value_type) values
        (7401, 1, 'Py count', 0), (7402, 1, 'Py weight', 2), (7403, 1, 'Py note', 3), (7404, 1, 'Py colour', 1),
        (7405, 1, 'Py sizes', 4), (7406, 1, 'Py owner', 5), (7407, 1, 'Py helpers', 6)
        on conflict do nothing;
    insert into tag_elements(id, tag_id, name) values
        (7411, 7404, 'Red'), (7412, 7404, 'Blue'), (7413, 7405, 'Small'), (7414, 7405, 'Large')
        on conflict do nothing;
    insert into universe_users(universe_id, user_id) values (1, uid) on conflict do nothing;
    if task is not null then
        insert into payments(task_id, user_id, money, committed, comment)
            values (task, 2, 12.5, '2025-03-04 05:06:07+00', 'Advance');
    end if;
end $$;

-- The session's user `uid` allocated to `task`.
create function ctl_pydata_allocate(task bigint, uid bigint) returns void
language sql volatile as $$
    insert into task_assignees(task_id, user_id, mode) values (task, uid, 1) on conflict do nothing
$$;

create function ctl_pydata_drop(uid bigint) returns void
language sql volatile as $$
    delete from task_assignees where user_id = uid;
    delete from universe_users where user_id = uid;
$$;

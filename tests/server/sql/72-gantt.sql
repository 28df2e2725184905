-- The Gantt data of projects, its edits and the work schedules (catalogue 4, 136, 470, 476,
-- 530 to 533, 536 to 541, 551, 10100, 10103 and 10104). A project's dump and its link list
-- answer what changed since a mark: the triggers of the task and link tables move each row's
-- mark ("mtm") on every update, so a client that sends the server time of its previous batch
-- gets exactly the rows changed since.

-- Task dates in days since 2000-01-01 UTC: the plan (start, length) and the pinned start and
-- stop, null when free.
alter table tasks add column gg_start double precision;
alter table tasks add column gg_length double precision;
alter table tasks add column gg_pinned_start double precision;
alter table tasks add column gg_pinned_stop double precision;
alter table task_links add column deleted boolean not null default false;

create table task_assignees (
    task_id  bigint not null references tasks on delete cascade,
    user_id  bigint not null,
    mode     integer not null,
    primary key (task_id, user_id, mode)
);

-- Work schedules: the weeks of a schedule (seven days as (low, high) quarter-hour masks in
-- UTC) and the assignments of schedules to plan keys from a date on, per universe.
create table gg_weeks (
    id           bigint primary key default nextval('demo_ids'),
    schedule_id  bigint not null,
    first_date   date not null,
    masks        bigint[] not null
);

create table gg_plan_assignments (
    universe_id  integer not null,
    plan_key     integer not null,
    schedule_id  bigint not null,
    start_date   date not null
);

-- 530: the project's tasks changed since the mark (all without one): id, parent id, flags.
create function "dumpProject"(project bigint, mark timestamptz)
returns table(uid bigint, parent_uid bigint, flags bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select t.id, coalesce(t.parent_id, 0), t.flags from tasks t
                  where t.project_id = project and (mark is null or t.mtm > mark) order by t.id;
end $$;

-- 531: the status rows of the tasks changed since the mark: time, task, status, user.
create function "dumpProjectStatus"(project bigint, mark timestamptz)
returns table(mtm timestamptz, uid bigint, status_id bigint, user_id bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select t.mtm, t.id, t.status_id, t.author_id from tasks t
                  where t.project_id = project and (mark is null or t.mtm > mark) order by t.id;
end $$;

-- 532: the projects (id, their root 0).
create function "dumpProjects"(mark timestamptz)
returns table(uid bigint, parent_uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select p.id, 0::bigint from projects p order by p.id;
end $$;

-- The links as the Gantt procedures answer them: mark, id, deleted, the task it starts from,
-- the task it points to.
create view gg_link_rows as
    select l.mtm, l.id as uid, l.deleted, l.task_from, l.task_to from task_links l;

-- 533: the links at either end of a task of the projects, changed since the mark.
create function "ggLinksList_00"(projects bigint[], mark timestamptz)
returns setof gg_link_rows
language plpgsql stable as $$
begin
    perform get_usid();
    return query select l.* from gg_link_rows l
                  where (mark is null or l.mtm > mark)
                    and exists (select 1 from tasks t where t.id in (l.task_from, l.task_to)
                                                        and t.project_id = any(projects))
                  order by l.uid;
end $$;

-- 536: every link of one task.
create function "ggLinks_byTask"(task bigint)
returns setof gg_link_rows
language plpgsql stable as $$
begin
    perform get_usid();
    return query select l.* from gg_link_rows l where task in (l.task_from, l.task_to) order by l.uid;
end $$;

-- 540: links every source to every target; the new link ids.
create function "ggLinkAdd_a"(sources bigint[], targets bigint[], mode integer)
returns setof bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    return query insert into task_links(task_from, task_to)
                 select s, t from unnest(sources) s, unnest(targets) t returning id;
end $$;

-- 541: deletes or restores links; the ids changed.
create function "ggLinkDel_a"(links bigint[], deleted boolean)
returns setof bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    return query update task_links l set deleted = "ggLinkDel_a".deleted
                  where l.id = any(links) returning l.id;
end $$;

-- 537 to 539: the start (pinned, null frees it), the stop (pinned) and the finish.
create function "ggSetTaskOffset_a"(tasks bigint[], start double precision)
returns setof bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    if start < 0 then
        raise exception 'A task cannot start before 2000-01-01';
    end if;
    return query update tasks t set gg_pinned_start = start,
                                    gg_start = coalesce(start, t.gg_start)
                  where t.id = any(tasks) returning t.id;
end $$;

create function "ggSetTaskStop_a"(tasks bigint[], stop double precision)
returns setof bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    return query update tasks t set gg_pinned_stop = stop,
                                    gg_length = coalesce(stop - t.gg_start, t.gg_length)
                  where t.id = any(tasks) returning t.id;
end $$;

create function "ggSetTaskDuration_a"(tasks bigint[], finish double precision)
returns setof bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    return query update tasks t set gg_length = finish - coalesce(t.gg_start, 0)
                  where t.id = any(tasks) returning t.id;
end $$;

-- 551: per asked task its count of live links, outgoing (true) or incoming (false).
create function "ggLinkSum_byTasks"(tasks bigint[], outgoing boolean)
returns table(uid bigint, links bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select t, count(l.id) from unnest(tasks) t
                   join task_links l on not l.deleted and t = case when outgoing then l.task_from else l.task_to end
                  group by t order by t;
end $$;

-- 10100, 10104: the weeks of schedules: mark, user, week id, schedule, first date, spare,
-- then the seven days as (low, high) mask pairs.
create type gg_week_row as (mtm timestamptz, user_id bigint, week_id bigint, schedule_id bigint, first_date date,
                            spare integer, l0 bigint, h0 bigint, l1 bigint, h1 bigint, l2 bigint, h2 bigint,
                            l3 bigint, h3 bigint, l4 bigint, h4 bigint, l5 bigint, h5 bigint, l6 bigint, h6 bigint);

create function srv_week_rows(schedules bigint[])
returns setof gg_week_row
language sql stable as $$
    select now(), null::bigint, w.id, w.schedule_id, w.first_date, 0,
           w.masks[1], w.masks[2], w.masks[3], w.masks[4], w.masks[5], w.masks[6], w.masks[7],
           w.masks[8], w.masks[9], w.masks[10], w.masks[11], w.masks[12], w.masks[13], w.masks[14]
      from gg_weeks w where w.schedule_id = any(schedules) order by w.schedule_id, w.first_date
$$;

create function "ggSched_WeekList"(schedule bigint)
returns setof gg_week_row
language plpgsql stable as $$
begin
    perform get_usid();
    return query select * from srv_week_rows(array[schedule]);
end $$;

create function "ggSched_WeekList"(schedules bigint[])
returns setof gg_week_row
language plpgsql stable as $$
begin
    perform get_usid();
    return query select * from srv_week_rows(schedules);
end $$;

-- 10103: the plan keys' schedules of a universe: key, schedule, from date.
create function "ggSched_PlanAssignedList"(universe integer)
returns table(plan_key integer, schedule_id bigint, start_date date)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select a.plan_key, a.schedule_id, a.start_date from gg_plan_assignments a
                  where a.universe_id = universe order by a.plan_key, a.start_date;
end $$;

-- 470: the tasks of a page's query: (mark, id), here the tasks of the project the page names.
create function "pagesPropQueryExec"(page bigint, query text, kind text, filter text, sort text, mode integer)
returns table(mtm timestamptz, uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select t.mtm, t.id from tasks t where kind = 'tasks' and t.project_id = page order by t.id;
end $$;

-- 476: the tasks of a plan among the given ones, in the date range: (mark, id).
create function "pagesPlanQueryExec"(page bigint, query text, ids bigint[], from_date date, to_date date,
                                     mode integer)
returns table(mtm timestamptz, uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select t.mtm, t.id from tasks t where t.id = any(ids) order by t.id;
end $$;

-- A project of a test's own with n tasks under one root task: the project id. The tasks'
-- ids follow the root's.
create function ctl_gantt_project(task_count integer) returns bigint
language plpgsql volatile as $$
declare
    project bigint := nextval('demo_ids');
    root bigint;
    task bigint;
begin
    insert into projects(id, universe_id, name)
        select project, p.universe_id, 'Gantt ' || project from projects p order by p.id limit 1;
    root := nextval('demo_ids');
    insert into tasks(id, project_id, name, status_id, author_id, gg_start, gg_length)
        values (root, project, 'Root ' || root, 1, 2, 9000, 10);
    for i in 1 .. task_count loop
        task := nextval('demo_ids');
        insert into tasks(id, project_id, parent_id, name, status_id, author_id, gg_start, gg_length)
            values (task, project, root, 'Task ' || i, 1, 2, 9000 + i, 1);
    end loop;
    return project;
end $$;

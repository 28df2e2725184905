-- Tasks, messages and attachments as the task cache loads them: the list procedures answer
-- (modification mark, id) pairs, the row procedures whole rows (catalogue 500 to 507, 600 to
-- 603, 614, 700 and 701). Every task, message and attachment carries a modification mark
-- that a trigger moves on each change, so a client that compares marks re-reads exactly the
-- rows that changed.

alter table tasks add column mtm timestamptz not null default clock_timestamp();
alter table tasks add column flags bigint not null default 0;
alter table messages add column mtm timestamptz not null default clock_timestamp();

create table message_likes (
    message_id  bigint not null references messages on delete cascade,
    user_id     bigint not null references users,
    liked       boolean not null,
    primary key (message_id, user_id)
);

-- One file of a message: tag_type 0 the file itself, 1 to 3 thumbnails, 4 a review file,
-- 5 a link to a path, 6 an extra file; the rows of one group make one attachment.
create table attachments (
    id          bigserial primary key,
    message_id  bigint not null references messages on delete cascade,
    group_id    integer not null,
    hash        text not null default '',
    tag_type    integer not null default 0,
    size        bigint not null default 0,
    name        text not null,
    body        text not null default '',
    flags       integer not null default 0,
    mtm         timestamptz not null default clock_timestamp()
);

-- The demo rows start far beyond the ids that the seeds and the tests' own rows take.
create sequence demo_ids start 1000000;

create function srv_touch() returns trigger
language plpgsql as $$
begin
    new.mtm := greatest(clock_timestamp(), old.mtm + interval '1 millisecond');
    return new;
end $$;

create trigger tasks_touch before update on tasks for each row execute function srv_touch();
create trigger messages_touch before update on messages for each row execute function srv_touch();
create trigger attachments_touch before update on attachments for each row execute function srv_touch();

-- 501, 502: the children of a task (0: the top tasks) as (mark, id, parent id).
create function "_task_list_00"(parent bigint, mode integer)
returns table(mtm timestamptz, uid bigint, parent_uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select t.mtm, t.id, coalesce(t.parent_id, 0) from tasks t
                  where coalesce(t.parent_id, 0) = parent order by t.id;
end $$;

-- 500, 507, 535: task rows in the client's column layout (columns it does not read are
-- null): 0 mark, 1 id, 2 parent, 4 name, 5 parent path, 17 flags, 24 project, 36 and 37
-- the status.
create function "taskQuery_13"(ids bigint[])
returns table(mtm timestamptz, uid bigint, parent_uid bigint, priority integer, name text, path text,
              author_id bigint, activity_id bigint, created timestamptz, c9 text, c10 text, c11 text,
              progress double precision, planned double precision, c14 text, approved double precision,
              c16 text, flags bigint, user18 bigint, user19 bigint, mtime timestamptz, assignees text,
              planned_start double precision, planned_days double precision, project_id bigint,
              rights bigint, pinned_start double precision, pinned_finish double precision,
              budget double precision, c29 text, c30 text, c31 text, c32 text, c33 text, c34 text,
              resources double precision, status0 bigint, status_id bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query
        select t.mtm, t.id, coalesce(t.parent_id, 0), t.priority, t.name,
               coalesce((select '/' || p.name || '/' from tasks p where p.id = t.parent_id), '/'),
               t.author_id, 0::bigint, t.created, null::text, null::text, null::text,
               0::double precision, 0::double precision, null::text, 0::double precision, null::text,
               t.flags, null::bigint, null::bigint, t.mtm, ''::text, null::double precision,
               null::double precision, t.project_id, -1::bigint, null::double precision,
               null::double precision, 0::double precision, null::text, null::text, null::text,
               null::text, null::text, null::text, 0::double precision, t.status_id, t.status_id
          from tasks t where t.id = any(ids) order by t.id;
end $$;

-- 600: the messages of a task as (mark, id); 601 with those of its subtasks, 602 with those
-- of the tasks it refers to (none in the stand-in).
create function "eventList"(task bigint, with_deleted boolean)
returns table(mtm timestamptz, uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select m.mtm, m.id from messages m where m.task_id = task order by m.id;
end $$;

create function "eventListChildrenTasks"(task bigint, with_deleted boolean)
returns table(mtm timestamptz, uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select m.mtm, m.id from messages m join tasks t on t.id = m.task_id
                  where t.id = task or t.parent_id = task order by m.id;
end $$;

create function "eventListLinkTasks"(task bigint, with_deleted boolean)
returns table(mtm timestamptz, uid bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select m.mtm, m.id from messages m where m.task_id = task order by m.id;
end $$;

-- 603: message rows: 0 mark, 1 id, 2 the message answered (none here), 3 kind, 5 created,
-- 7 text, 11 task, 13 author.
create function "eventQuery_11"(ids bigint[])
returns table(mtm timestamptz, uid bigint, reply_to bigint, kind integer, c4 text, created timestamptz,
              c6 text, body text, c8 text, c9 text, c10 text, task_id bigint, c12 text, user_id bigint,
              user14 bigint, status bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select m.mtm, m.id, null::bigint, 0, null::text, m.created, null::text, m.body, null::text,
                        null::text, null::text, m.task_id, null::text, m.user_id, null::bigint, null::bigint
                   from messages m where m.id = any(ids) order by m.id;
end $$;

-- 614: likes and dislikes of messages.
create function "eventLikes"(ids bigint[])
returns table(uid bigint, likes integer, dislikes integer)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select m.id, (count(*) filter (where l.liked))::integer,
                        (count(*) filter (where not l.liked))::integer
                   from messages m join message_likes l on l.message_id = m.id
                  where m.id = any(ids) group by m.id order by m.id;
end $$;

-- 700, 701: attachment rows in the layout the client folds: 0 created, 1 message, 2 mark,
-- 3 group, 4 author, 5 hash, 6 file kind, 7 size, 8 name, 9 text, 10 id, 11 flags.
create function srv_attachment_rows(rows_of bigint[], by_message boolean)
returns table(created timestamptz, event_id bigint, mtm timestamptz, group_id integer, user_id bigint,
              hash text, tag_type integer, size bigint, name text, body text, uid bigint, flags integer)
language sql stable as $$
    select m.created, a.message_id, a.mtm, a.group_id, m.user_id, a.hash, a.tag_type, a.size, a.name, a.body,
           a.id, a.flags
      from attachments a join messages m on m.id = a.message_id
     where case when by_message then a.message_id = any(rows_of) else a.id = any(rows_of) end
     order by a.message_id, a.group_id, a.id
$$;

create function "listAttachmentsArray"(message_ids bigint[], with_deleted boolean)
returns table(created timestamptz, event_id bigint, mtm timestamptz, group_id integer, user_id bigint,
              hash text, tag_type integer, size bigint, name text, body text, uid bigint, flags integer)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select * from srv_attachment_rows(message_ids, true);
end $$;

create function "attachQuery"(ids bigint[])
returns table(created timestamptz, event_id bigint, mtm timestamptz, group_id integer, user_id bigint,
              hash text, tag_type integer, size bigint, name text, body text, uid bigint, flags integer)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select * from srv_attachment_rows(ids, false);
end $$;

-- The hashtags of an attachment (none in the stand-in).
create function "htAggregateAttachment"(attachment bigint) returns text
language sql stable as $$
    select null::text
$$;

-- A task of the tests' own under project 1, with `message_count` messages by the demo user, each
-- with two files of one group: its id. Tests that change rows change only their own.
create function ctl_demo_task(message_count integer) returns bigint
language plpgsql volatile as $$
declare
    task bigint := nextval('demo_ids');
    message bigint;
begin
    insert into tasks(id, project_id, name, status_id, author_id) values (task, 1, 'Demo task ' || task, 1, 2);
    for i in 1 .. message_count loop
        message := nextval('demo_ids');
        insert into messages(id, task_id, user_id, body) values (message, task, 2, 'Message ' || i);
        insert into attachments(message_id, group_id, hash, tag_type, size, name)
            values (message, 1, md5(message::text), 0, 100 * i, 'file' || i || '.txt'),
                   (message, 1, md5('t' || message), 1, 10, 'thumb' || i || '.png');
    end loop;
    return task;
end $$;

-- The values of tags on tasks; a multi-valued tag has one row per value.
create table task_tags (
    task_id  bigint not null references tasks on delete cascade,
    tag_id   bigint not null,
    value    text not null
);

-- Work reports: minutes of work, on hold and travel, with a rating.
create table reports (
    id          bigint primary key default nextval('demo_ids'),
    user_id     bigint not null references users,
    task_id     bigint not null references tasks on delete cascade,
    status_id   bigint references statuses,
    minutes     integer not null default 0,
    hold        integer not null default 0,
    travel      integer not null default 0,
    created     timestamptz not null default clock_timestamp(),
    rating      double precision not null default 0
);

-- 508 to 510: the value of one tag for each asked task (one row per value).
create function "taskTagColumn"(tag bigint, ids bigint[])
returns table(uid bigint, value text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select g.task_id, g.value from task_tags g
                  where g.tag_id = tag and g.task_id = any(ids) order by g.task_id, g.value;
end $$;

-- 470: a user's reports of a period: 0 id, 1 task, 2 status, 3 user, 4 to 6 minutes,
-- 7 time, 8 rating.
create function "dumpReportsByUser_00"(uid integer, since timestamptz, till timestamptz)
returns table(id bigint, task_id bigint, status_id bigint, user_id bigint, minutes integer, hold integer,
              travel integer, created timestamptz, rating double precision)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select r.id, r.task_id, r.status_id, r.user_id, r.minutes, r.hold, r.travel, r.created, r.rating
                   from reports r where r.user_id = uid and r.created >= since and r.created < till
                  order by r.task_id, r.id;
end $$;

-- Tag values and reports on a test's own task: tag 1 ("b", "A", "c"), tag 2 "12", and
-- reports of 30 and 90 minutes by the demo user.
create function ctl_demo_details(task bigint) returns void
language plpgsql volatile as $$
begin
    insert into task_tags(task_id, tag_id, value) values (task, 1, 'b'), (task, 1, 'A'), (task, 1, 'c'),
                                                         (task, 2, '12');
    insert into reports(user_id, task_id, status_id, minutes, rating) values (2, task, 2, 30, 1), (2, task, 2, 90, 2);
end $$;

-- 704: a new attachment of a message (the client's eight values: message, group, hash, file
-- kind, size, name, text, flags); its id. The client sends no hash for files it uploads.
create function "attachNew_01"(message bigint, group_id integer, hash character varying, tag_type integer,
                               size bigint, name character varying, body character varying, flags integer)
returns bigint
language plpgsql volatile as $$
declare
    made bigint;
begin
    perform get_usid();
    insert into attachments(message_id, group_id, hash, tag_type, size, name, body, flags)
        values (message, group_id, coalesce(hash, ''), tag_type, size, name, coalesce(body, ''), flags)
        returning id into made;
    return made;
end $$;

-- Links between tasks; the links column lists a link under both of its tasks.
create table task_links (
    id         bigint primary key default nextval('demo_ids'),
    task_from  bigint not null references tasks on delete cascade,
    task_to    bigint not null references tasks on delete cascade,
    mtm        timestamptz not null default clock_timestamp()
);

-- References: a reference (an id of the task space) shows the target task under the
-- holding one.
create table task_refs (
    id         bigint primary key default nextval('demo_ids'),
    target_id  bigint not null references tasks on delete cascade,
    holder_id  bigint not null references tasks on delete cascade,
    mtm        timestamptz not null default clock_timestamp()
);

-- The check items of tasks with their values and order.
create table task_checks (
    id         bigint primary key default nextval('demo_ids'),
    task_id    bigint not null references tasks on delete cascade,
    check_id   bigint not null,
    name       text not null,
    value      integer not null default 0,
    position   integer not null default 0,
    mtm        timestamptz not null default clock_timestamp(),
    unique (task_id, check_id)
);

create trigger task_links_touch before update on task_links for each row execute function srv_touch();
create trigger task_refs_touch before update on task_refs for each row execute function srv_touch();
create trigger task_checks_touch before update on task_checks for each row execute function srv_touch();

-- 559: the live links of the asked tasks, at either end: 0 mark, 1 id, 2 deleted, 3 the
-- task it starts from, 4 the task it points to.
create function "taskLinkColumn"(ids bigint[])
returns table(mtm timestamptz, uid bigint, deleted boolean, task_from bigint, task_to bigint)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select l.mtm, l.id, false, l.task_from, l.task_to from task_links l
                  where l.task_from = any(ids) or l.task_to = any(ids) order by l.id;
end $$;

-- 560: the references in which the asked tasks take part: 0 reference, 1 target task,
-- 2 holding task, 3 mark.
create function "taskRefColumn"(ids bigint[])
returns table(uid bigint, target_id bigint, holder_id bigint, mtm timestamptz)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select r.id, r.target_id, r.holder_id, r.mtm from task_refs r
                  where r.target_id = any(ids) or r.holder_id = any(ids) order by r.id;
end $$;

-- 563: the check items of the asked tasks in their order: 0 mark, 1 row id, 2 task,
-- 3 check, 4 name, 5 value, 6 order.
create function "taskChecksColumn"(ids bigint[])
returns table(mtm timestamptz, uid bigint, task_id bigint, check_id bigint, name text, value integer,
              "position" integer)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select c.mtm, c.id, c.task_id, c.check_id, c.name, c.value, c.position from task_checks c
                  where c.task_id = any(ids) order by c.task_id, c.position, c.id;
end $$;

-- Two tasks of a test's own joined by a link, a reference to the second held by the first,
-- and two check items (ids 1 and 2, "Drawn" and "Checked") on the first.
create function ctl_demo_columns(first bigint, second bigint) returns void
language plpgsql volatile as $$
begin
    insert into task_links(task_from, task_to) values (first, second);
    insert into task_refs(target_id, holder_id) values (second, first);
    insert into task_checks(task_id, check_id, name, value, position)
        values (first, 1, 'Drawn', 1, 0), (first, 2, 'Checked', 0, 1);
end $$;

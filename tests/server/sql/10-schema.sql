-- The service's tables, as far as the stand-in needs them. Only their owner reads and
-- writes them: the web role reaches them through the functions, so the server, not the
-- client, decides what a session may see. Later areas add their tables in files of their
-- own (sql/<nn>-<area>.sql, loaded in name order, before the seeds).

create table users (
    id        bigint primary key,
    login     text not null unique check (login = lower(login)),
    email     text not null unique,
    name      text not null,
    -- crypt() with a Blowfish salt of its own
    pw_hash   text not null,
    is_admin  boolean not null default false,
    blocked   boolean not null default false
);

create table universes (
    id    bigint primary key,
    name  text not null
);

-- A user's membership of a universe; rights is the 64-bit mask of right bits.
create table universe_users (
    universe_id  bigint not null references universes,
    user_id      bigint not null references users,
    rights       bigint not null default 0,
    primary key (universe_id, user_id)
);

create table statuses (
    id           bigint primary key,
    universe_id  bigint not null references universes,
    name         text not null,
    ord          integer not null default 0,
    is_closed    boolean not null default false
);

create table projects (
    id           bigint primary key,
    universe_id  bigint not null references universes,
    name         text not null
);

create table tasks (
    id          bigint primary key,
    project_id  bigint not null references projects,
    parent_id   bigint references tasks,
    name        text not null,
    status_id   bigint references statuses,
    priority    integer not null default 0 check (priority between -2 and 3),
    author_id   bigint references users,
    created     timestamptz not null default now()
);

create table messages (
    id       bigint primary key,
    task_id  bigint not null references tasks,
    user_id  bigint not null references users,
    body     text not null,
    created  timestamptz not null default now()
);

-- Requests of the password-recovery role.
create table password_resets (
    id         bigserial primary key,
    user_id    bigint not null references users,
    asked      timestamptz not null default clock_timestamp()
);

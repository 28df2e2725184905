-- Controls for tests, run by the stand-in's superuser (the web role cannot). Each one acts
-- on rows that belong to one session or one login role, so tests running side by side do
-- not disturb each other.

-- The failures of resumes kept in `tab` under `key` = id, counted by the sequence `name`.
create function srv_set_resume_failures(tab text, key text, name text, id bigint, times integer,
                                        message text, state text) returns void
language plpgsql volatile as $$
begin
    execute format('delete from %I where %I = $1', tab, key) using id;
    execute format('drop sequence if exists %I', name);
    if times = 0 then
        return;
    end if;
    if times > 0 then
        execute format('create sequence %I minvalue 0 start 1 maxvalue %s', name, times);
    else
        execute format('create sequence %I', name);
    end if;
    execute format('insert into %I(%I, seq, state, message) values ($1, $2::regclass, $3, $4)', tab, key)
        using id, name, state, message;
end $$;

create function ctl_expire_session(sid bigint) returns void
language sql volatile as $$
    update sessions set expires = clock_timestamp() - interval '1 second' where sessions.sid = $1
$$;

-- The next `times` resumes of the session fail (always, when times < 0; never again when 0)
-- with the message and SQLSTATE given: 'msg--Session expired#0--' by default,
-- ('deadlock detected', '40P01') for a deadlock.
create function ctl_fail_resume(sid bigint, times integer,
                                message text default 'msg--Session expired#0--',
                                state text default 'P0001') returns void
language sql volatile as $$
    select srv_set_resume_failures('srv_resume_fail', 'sid', 'srv_fail_' || sid, sid, times, message, state)
$$;

-- The same for every session of a user, those started later included.
create function ctl_fail_user_resume(uid bigint, times integer,
                                     message text default 'msg--Session expired#0--',
                                     state text default 'P0001') returns void
language sql volatile as $$
    select srv_set_resume_failures('srv_resume_fail_user', 'user_id', 'srv_fail_user_' || uid, uid, times, message,
                                   state)
$$;

-- Whether the role, connected to the address, hears that it talks to the master; NULL
-- removes the flag (the address is the master again).
create function ctl_set_master(role name, addr inet, is_master boolean) returns void
language plpgsql volatile as $$
begin
    if is_master is null then
        delete from srv_master m where m.role = $1 and m.addr = $2;
    else
        insert into srv_master values ($1, $2, $3)
            on conflict on constraint srv_master_pkey do update set is_master = excluded.is_master;
    end if;
end $$;

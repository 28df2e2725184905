-- Controls for tests, run by the stand-in's superuser (the web role cannot). Each one acts
-- on rows that belong to one session or one login role, so tests running side by side do
-- not disturb each other.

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
language plpgsql volatile as $$
declare
    name text := 'srv_fail_' || sid;
begin
    delete from srv_resume_fail where srv_resume_fail.sid = $1;
    execute format('drop sequence if exists %I', name);
    if times = 0 then
        return;
    end if;
    if times > 0 then
        execute format('create sequence %I minvalue 0 start 1 maxvalue %s', name, times);
    else
        execute format('create sequence %I', name);
    end if;
    insert into srv_resume_fail(sid, seq, state, message) values ($1, name::regclass, state, message);
end $$;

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

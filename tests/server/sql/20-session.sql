-- Sessions: the stored functions through which a client starts, resumes and checks its
-- server session, with the call shapes the client uses:
--
--   select "webStart"('<base64 credentials>')            -> session id, negative on failure
--   select "webGenUserSID"(0, 0, '')                      -> session key (after a start)
--   select "webStartBySID"('<key>', 0, '')                -> session id, NULL for an unknown key
--   select "webResume2"(<session id>)                     -> the session's user for this transaction
--   select "isServerReplicaMaster"()                      -> whether this address is the master
--
-- The credentials are "login\npassword", zero-terminated, filled up with random bytes to one
-- 128-byte block, raised to the power 3 modulo the server key's modulus (raw RSA) and
-- written as 132 little-endian bytes in Base64. srv_key holds the private half.
--
-- Inside a transaction the session's user is the setting "pellora.usid" (get_usid()); a
-- function that needs a user and finds none raises the expired-session error, which a
-- client restarts on ("#0").

create table srv_key (
    id    integer primary key default 1 check (id = 1),
    n     numeric not null,
    p     numeric not null,
    q     numeric not null,
    dp    numeric not null,
    dq    numeric not null,
    qinv  numeric not null
);

create table sessions (
    sid      bigint primary key,
    user_id  bigint not null references users,
    started  timestamptz not null default clock_timestamp(),
    expires  timestamptz not null default clock_timestamp() + interval '12 hours',
    -- The user the session works as while an administrator works as another user.
    fake_user_id  bigint references users,
    -- The session's random key, renewed by "userRandRegen".
    rand     integer not null default 0
);

create table session_keys (
    key      text primary key,
    user_id  bigint not null references users,
    sid      bigint not null,
    expires  timestamptz not null default clock_timestamp() + interval '30 days'
);

-- Every session call that ended well, and every start that was refused. (A failing resume
-- rolls its transaction back, its own entry with it; the server log keeps those.)
create table session_log (
    id       bigserial primary key,
    at       timestamptz not null default clock_timestamp(),
    fn       text not null,
    sid      bigint,
    user_id  bigint,
    ok       boolean not null,
    role     name not null default session_user,
    server   inet default inet_server_addr()
);

-- Master flags per login role and server address; an address without a row is the master.
create table srv_master (
    role       name not null,
    addr       inet not null,
    is_master  boolean not null,
    primary key (role, addr)
);

-- Resumes that must fail, of one session or of every session of one user: each one takes
-- a value of its sequence, which no rollback gives back, until the sequence runs out (a
-- sequence without a maximum never does).
create table srv_resume_fail (
    sid      bigint primary key,
    seq      regclass not null,
    state    text not null,
    message  text not null
);

create table srv_resume_fail_user (
    user_id  bigint primary key,
    seq      regclass not null,
    state    text not null,
    message  text not null
);

create function srv_modpow(base numeric, e numeric, m numeric) returns numeric
language plpgsql immutable strict as $$
declare
    r numeric := 1;
begin
    base := mod(base, m);
    while e > 0 loop
        if mod(e, 2) = 1 then
            r := mod(r * base, m);
        end if;
        e := div(e, 2);
        base := mod(base * base, m);
    end loop;
    return r;
end $$;

create function srv_le_number(b bytea) returns numeric
language plpgsql immutable strict as $$
declare
    v numeric := 0;
begin
    for i in reverse length(b) - 1 .. 0 loop
        v := v * 256 + get_byte(b, i);
    end loop;
    return v;
end $$;

create function srv_le_bytes(v numeric, len integer) returns bytea
language plpgsql immutable strict as $$
declare
    b bytea := decode(repeat('00', len), 'hex');
begin
    for i in 0 .. len - 1 loop
        b := set_byte(b, i, mod(v, 256)::integer);
        v := div(v, 256);
    end loop;
    return b;
end $$;

-- The 128-byte block of a 132-byte ciphertext (Chinese remainder form).
create function srv_rsa_decrypt(blob bytea) returns bytea
language plpgsql stable strict as $$
declare
    k srv_key;
    c numeric;
    m1 numeric;
    m2 numeric;
    h numeric;
begin
    select * into strict k from srv_key;
    c := srv_le_number(blob);
    if c >= k.n then
        raise exception 'ciphertext out of range';
    end if;
    m1 := srv_modpow(mod(c, k.p), k.dp, k.p);
    m2 := srv_modpow(mod(c, k.q), k.dq, k.q);
    h := mod(k.qinv * (m1 - m2), k.p);
    if h < 0 then
        h := h + k.p;
    end if;
    return srv_le_bytes(m2 + h * k.q, 128);
end $$;

create function srv_random_id() returns bigint
language sql volatile as $$
    select (('x' || encode(ext.gen_random_bytes(8), 'hex'))::bit(64)::bigint & 4611686018427387903) + 2
$$;

create function srv_set_user(sid bigint, uid bigint) returns void
language sql volatile as $$
    select set_config('pellora.sid', sid::text, true), set_config('pellora.usid', uid::text, true)
$$;

create function srv_open_session(uid bigint, fn text) returns bigint
language plpgsql volatile as $$
declare
    s bigint := srv_random_id();
begin
    insert into sessions(sid, user_id) values (s, uid);
    perform srv_set_user(s, uid);
    insert into session_log(fn, sid, user_id, ok) values (fn, s, uid, true);
    return s;
end $$;

-- The user of the transaction's session.
create function get_usid() returns bigint
language plpgsql stable as $$
declare
    v text := current_setting('pellora.usid', true);
begin
    if v is null or v = '' then
        raise exception 'msg--webResume or webStart was not called#0--';
    end if;
    return v::bigint;
end $$;

create function "webStart"(credentials text) returns bigint
language plpgsql volatile as $$
declare
    plain bytea;
    z integer;
    t text;
    nl integer;
    uid bigint;
begin
    begin
        plain := decode(credentials, 'base64');
        if length(plain) <> 132 then
            raise exception 'credentials of % bytes', length(plain);
        end if;
        plain := srv_rsa_decrypt(plain);
        -- Credentials of exactly 128 bytes fill the block and have no zero behind them.
        z := position('\x00'::bytea in plain);
        t := convert_from(case when z = 0 then plain else substring(plain from 1 for z - 1) end, 'UTF8');
    exception when others then
        insert into session_log(fn, ok) values ('webStart', false);
        return -1;
    end;
    nl := strpos(t, E'\n');
    if nl > 0 then
        select id into uid from users
         where (login = lower(substr(t, 1, nl - 1)) or email = lower(substr(t, 1, nl - 1)))
           and not blocked and pw_hash = ext.crypt(substr(t, nl + 1), pw_hash);
    end if;
    if uid is null then
        insert into session_log(fn, ok) values ('webStart', false);
        return -1;
    end if;
    return srv_open_session(uid, 'webStart');
end $$;

-- A key that starts further sessions of the transaction's session user.
create function "webGenUserSID"(integer, integer, text) returns text
language plpgsql volatile as $$
declare
    s bigint := nullif(current_setting('pellora.sid', true), '')::bigint;
    uid bigint := get_usid();
    k text := encode(ext.gen_random_bytes(24), 'hex');
begin
    insert into session_keys(key, user_id, sid) values (k, uid, s);
    insert into session_log(fn, sid, user_id, ok) values ('webGenUserSID', s, uid, true);
    return k;
end $$;

create function "webStartBySID"(key text, integer, text) returns bigint
language plpgsql volatile as $$
declare
    uid bigint;
begin
    select k.user_id into uid from session_keys k join users u on u.id = k.user_id
     where k.key = "webStartBySID".key and k.expires > clock_timestamp() and not u.blocked;
    if uid is null then
        insert into session_log(fn, ok) values ('webStartBySID', false);
        return null;
    end if;
    return srv_open_session(uid, 'webStartBySID');
end $$;

create function "webResume2"(bigint) returns void
language plpgsql volatile as $$
declare
    f record;
    uid bigint;
begin
    for f in select c.seq, c.state, c.message from srv_resume_fail c where c.sid = $1
             union all
             select c.seq, c.state, c.message from srv_resume_fail_user c
              where c.user_id = (select s.user_id from sessions s where s.sid = $1)
    loop
        begin
            perform nextval(f.seq);
        exception when sequence_generator_limit_exceeded then
            continue;
        end;
        raise log 'webResume2(%) refused by its control', $1;
        raise exception using message = f.message, errcode = f.state;
    end loop;
    select coalesce(fake_user_id, user_id) into uid from sessions where sid = $1 and expires > clock_timestamp();
    if uid is null then
        raise log 'webResume2(%) for an unknown or expired session', $1;
        raise exception 'msg--Session expired#0--';
    end if;
    perform srv_set_user($1, uid);
    insert into session_log(fn, sid, user_id, ok) values ('webResume2', $1, uid, true);
end $$;

create function "isServerReplicaMaster"() returns boolean
language sql stable as $$
    select coalesce((select is_master from srv_master
                      where role = session_user and addr = inet_server_addr()), true)
$$;

-- What a login server tells about the session's user: its id, names and universes.
create function "userSessionInfo"() returns table(user_id bigint, login text, email text, name text, universes text[])
language sql stable as $$
    select u.id, u.login, u.email, u.name,
           array(select v.name from universe_users uu join universes v on v.id = uu.universe_id
                  where uu.user_id = u.id order by v.id)
      from users u where u.id = get_usid()
$$;

-- The recovery role's one function: records a reset for the user with that login or e-mail.
-- 1 when there is such a user, else 0.
create function "userResetPassword"(who text, text, integer) returns integer
language plpgsql volatile as $$
declare
    uid bigint;
begin
    select id into uid from users where login = lower(who) or email = lower(who);
    if uid is null then
        return 0;
    end if;
    insert into password_resets(user_id) values (uid);
    return 1;
end $$;

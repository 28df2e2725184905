-- The login's and the profile's entries of the query catalogue: the handshake (13
-- "versionApi", 14 "isServerPrimary", 15 "getBrandCustomization_json"), the logon record (1
-- "atLogon_01"), the profile (100 over "queryUser_00" with its scalar functions), the
-- random key of the session (101 and 145 "userRandRegen"), the rights per universe (102
-- "uniUserList_00" and "perm_Root"), the interface language (126 "_user_set_lang") and
-- working as another user (11 "userFakeLogin", checked here: only a holder of every right
-- of the universe, or an administrator, may).
--
-- What a test wants to see differ (the API version, a failing logon, the brands) is kept
-- per user in srv_user_settings, set by ctl_user_setting: tests use users of their own.

alter table users add column lang integer not null default 1;
alter table users add column flags integer not null default 0;
alter table users add column mtm bigint not null default 1;

create table srv_user_settings (
    user_id  bigint not null references users on delete cascade,
    key      text not null,
    value    text,
    primary key (user_id, key)
);

-- Every "atLogon_01" call, as the client sent it.
create table logons (
    id        bigserial primary key,
    user_id   bigint not null,
    platform  integer,
    build     integer,
    third     text,
    os        text,
    at        timestamptz not null default clock_timestamp()
);

create function srv_user_setting(uid bigint, k text) returns text
language sql stable as $$
    select value from srv_user_settings where user_id = uid and key = k
$$;

-- The session of the transaction (set by the session calls).
create function srv_session() returns bigint
language sql stable as $$
    select nullif(current_setting('pellora.sid', true), '')::bigint
$$;

-- 13: the database API; cluster 1 answers 30 and cluster 2 27 unless the user's setting
-- "api" says otherwise.
create function "versionApi"() returns integer
language plpgsql stable as $$
declare
    v text := srv_user_setting(get_usid(), 'api');
begin
    if v is not null then
        return v::integer;
    end if;
    return case current_database() when 'tolvare' then 30 else 27 end;
end $$;

-- 14: cluster 1 is the primary server.
create function "isServerPrimary"() returns boolean
language plpgsql stable as $$
begin
    perform get_usid();
    return current_database() = 'tolvare';
end $$;

-- 15: the brands of the server, a JSON array; none unless the user's setting "brands" holds one.
create function "getBrandCustomization_json"(integer) returns text
language sql stable as $$
    select srv_user_setting(get_usid(), 'brands')
$$;

-- 1: the client's platform, build and system; refused when the user's setting "logon" is
-- "fail".
create function "atLogon_01"(platform integer, build integer, third text, os text) returns integer
language plpgsql volatile as $$
declare
    uid bigint := get_usid();
begin
    if srv_user_setting(uid, 'logon') = 'fail' then
        raise exception 'msg--Logon refused#403--';
    end if;
    insert into logons(user_id, platform, build, third, os) values (uid, platform, build, third, os);
    return 1;
end $$;

-- 100: the user's record.
create function "queryUser_00"(uid bigint)
returns table(mtm bigint, uid integer, del boolean, name text, login text, email text, icq text, phone text)
language sql stable as $$
    select u.mtm, u.id::integer, u.blocked, u.name, u.login, u.email, ''::text, ''::text
      from users u where u.id = "queryUser_00".uid
$$;

create function "userGetFlags"(uid integer) returns integer
language sql stable as $$ select flags from users where id = uid $$;

create function "userLang"(uid integer) returns integer
language sql stable as $$ select lang from users where id = uid $$;

create function "userInterestLiveAge"(uid integer) returns integer
language sql stable as $$ select 30 from users where id = uid $$;

create function "unwatchEmailQueryUserStartTime"(uid integer) returns timestamptz
language sql stable as $$ select null::timestamptz from users where id = uid $$;

create function "unwatchEmailQueryUserInterestTimer"(uid integer) returns integer
language sql stable as $$ select 0 from users where id = uid $$;

create function "unwatchEmailQueryUserAssignTimer"(uid integer) returns integer
language sql stable as $$ select 0 from users where id = uid $$;

create function "unwatchEmailQueryUserScheduleTimer"(uid integer) returns integer
language sql stable as $$ select 0 from users where id = uid $$;

create function "unwatchEmailQueryUserCando"(uid integer) returns integer
language sql stable as $$ select 0 from users where id = uid $$;

-- The session's random key (0 before the first renewal).
create function "userRandGet"() returns integer
language sql stable as $$ select coalesce((select rand from sessions where sid = srv_session()), 0) $$;

create function "userFakeLoginIsActive"() returns boolean
language sql stable as $$
    select coalesce((select fake_user_id is not null from sessions where sid = srv_session()), false)
$$;

create function "isUserShepherd_bySession"() returns boolean
language sql stable as $$ select is_admin from users where id = get_usid() $$;

-- 101, 145: a new random key for the session.
create function "userRandRegen"() returns integer
language plpgsql volatile as $$
declare
    r integer := 1 + floor(random() * 2000000000)::integer;
begin
    perform get_usid();
    update sessions set rand = r where sid = srv_session();
    return r;
end $$;

-- 102: the user's universes and the rights in each.
create function "uniUserList_00"(uid bigint) returns table(uid integer)
language sql stable as $$
    select universe_id::integer from universe_users where user_id = "uniUserList_00".uid order by universe_id
$$;

create function "perm_Root"(uni integer) returns bigint
language sql stable as $$
    select coalesce((select rights from universe_users where universe_id = uni and user_id = get_usid()), 0)
$$;

-- 126: the user's interface language (the current user for NULL).
create function "_user_set_lang"(uid integer, lang integer) returns integer
language plpgsql volatile as $$
declare
    target bigint := coalesce(uid, get_usid());
begin
    if not srv_may_act_for(target) then
        raise exception 'msg--You may change only your own language#403--';
    end if;
    update users set lang = "_user_set_lang".lang where id = target;
    return target::integer;
end $$;

-- 11: the session works as the user in the universe; two NULLs end it. Only a holder of
-- every right of the universe, or an administrator, may; the user must belong to the
-- universe. The user's id back.
create function "userFakeLogin"(uid integer, uni integer) returns integer
language plpgsql volatile as $$
declare
    s bigint := srv_session();
    owner bigint := (select user_id from sessions where sid = s);
begin
    perform get_usid();
    if uid is null and uni is null then
        update sessions set fake_user_id = null where sid = s;
        perform srv_set_user(s, owner);
        return owner::integer;
    end if;
    if not exists (select 1 from users where id = owner and is_admin)
       and coalesce((select rights from universe_users where universe_id = uni and user_id = owner), 0) <> -1 then
        raise exception 'msg--You may not work as another user#403--';
    end if;
    if not exists (select 1 from universe_users where universe_id = uni and user_id = uid) then
        raise exception 'msg--No such user in the universe#404--';
    end if;
    update sessions set fake_user_id = uid where sid = s;
    perform srv_set_user(s, uid);
    return uid;
end $$;

-- A setting of the user's ("api", "logon", "brands"); NULL removes it.
create function ctl_user_setting(uid bigint, k text, v text) returns void
language plpgsql volatile as $$
begin
    if v is null then
        delete from srv_user_settings where user_id = uid and key = k;
    else
        insert into srv_user_settings values (uid, k, v)
            on conflict on constraint srv_user_settings_pkey do update set value = excluded.value;
    end if;
end $$;

-- Run last, after every area's SQL and the seed: the rights of the stand-in's roles.
--
-- Every function of the service runs with its owner's rights (security definer), so the
-- web role needs nothing but EXECUTE: it cannot read or write a table itself, and the
-- server checks sessions and rights inside the functions. Internal helpers (srv_...) and
-- test controls (ctl_...) stay with the owner; the recovery role may run only
-- "userResetPassword".
do $$
declare
    f record;
begin
    for f in select p.oid::regprocedure as sig, p.proname as name
               from pg_proc p join pg_namespace n on n.oid = p.pronamespace
              where n.nspname = 'public' and p.prokind = 'f'
                and not exists (select 1 from pg_depend d
                                 where d.classid = 'pg_proc'::regclass and d.objid = p.oid
                                   and d.deptype = 'e')
    loop
        execute format('alter function %s security definer set search_path = public, ext, pg_temp', f.sig);
        execute format('revoke all on function %s from public', f.sig);
        if f.name = 'userResetPassword' then
            execute format('grant execute on function %s to zu_zidezidozed', f.sig);
        elsif f.name not like 'srv\_%' and f.name not like 'ctl\_%' then
            execute format('grant execute on function %s to web_ro', f.sig);
        end if;
    end loop;
end $$;

revoke all on all tables in schema public from public;
revoke all on all sequences in schema public from public;

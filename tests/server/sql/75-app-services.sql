-- The application's services read two reference lists by position: the universes list (400)
-- has the Brisal integration address in column 9, after the server's own columns and the
-- flags; the input languages (301) have the language code in column 4.

-- 400 is "select *, flags, brisal from uniUserList_00(...)": four columns the client reads by
-- name, then four of the server's own, so that flags and brisal land in columns 8 and 9.
drop function "uniUserList_00"(bigint);
create function "uniUserList_00"(uid bigint)
returns table(mtm bigint, uid integer, name text, creationtime timestamptz,
              description text, owner_id bigint, sort integer, state integer)
language sql stable as $$
    select 1::bigint, u.id::integer, u.name, u.created, ''::text, null::bigint, 0, 0
      from universe_users m join universes u on u.id = m.universe_id
     where m.user_id = "uniUserList_00".uid order by u.id
$$;

drop function "langList_00"();
create function "langList_00"()
returns table(id integer, name text, native_name text, sort integer, code text)
language sql stable as $$ values (1, 'English', 'English', 1, 'en'), (2, 'Deutsch', 'Deutsch', 2, 'de') $$;

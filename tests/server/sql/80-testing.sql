-- Test-only functions: what tests of the client's drivers call to see values, rows, time
-- and failures travel. The web role may run them like any other function.

-- The value back, in the type the caller cast it to: select "testEcho"(?::timestamptz).
create function "testEcho"(v anyelement) returns anyelement
language sql immutable as $$ select v $$;

-- n rows of three columns.
create function "testRows"(n integer) returns table(i integer, txt text, at timestamptz)
language sql stable as $$
    select g, 'row ' || g, timestamptz '2024-01-01 00:00:00+00' + g * interval '1 minute'
      from generate_series(1, n) g
$$;

create function "testSleep"(seconds double precision) returns boolean
language plpgsql volatile as $$
begin
    perform pg_sleep(seconds);
    return true;
end $$;

-- An error with the chosen SQLSTATE and message.
create function "testError"(state text, message text) returns void
language plpgsql volatile as $$
begin
    raise exception using message = message, errcode = state;
end $$;

-- The service's own error form, "msg--<text>#<n>--".
create function "testMsgError"(n integer, message text) returns void
language plpgsql volatile as $$
begin
    raise exception 'msg--%#%--', message, n;
end $$;

create function "testDeadlock"() returns void
language plpgsql volatile as $$
begin
    raise exception 'deadlock detected' using errcode = '40P01';
end $$;

-- Compatibility schema: what the system's Oracle statements expect of the
-- server. It comes first on the database's search path (90_settings.sql),
-- ahead of pg_catalog, so a function or operator here with the same argument
-- types as a built-in one wins.
set client_min_messages = warning;
create schema if not exists compat;

create or replace view compat.dual as select 'X'::varchar as dummy;

-- Statement time truncated to the second, in the session's time zone.
create or replace function compat.sysdate() returns timestamp
    language sql stable as $$ select date_trunc('second', statement_timestamp())::timestamp $$;

-- The session's date format for dates turned into text without a format
-- (Oracle's NLS_DATE_FORMAT). korva.set_nls_parameters sets it; the default
-- holds on connections where it never ran.
create or replace function compat.nls_date_format() returns text
    language sql stable parallel safe as $$
    select coalesce(nullif(current_setting('korva.nls_date_format', true), ''), 'DD/MM/YYYY') $$;

create or replace function compat.date_text(d timestamp) returns text
    language sql stable parallel safe as $$ select to_char(d, compat.nls_date_format()) $$;

-- A number as Oracle writes it without a format: no trailing zeros, no zero
-- before the decimal point (0.5 -> .5, 1.500 -> 1.5).
create or replace function compat.number_text(n numeric) returns text
    language sql immutable parallel safe as $$
    select regexp_replace(trim_scale(n)::text, '^(-?)0\.', '\1.') $$;

-- TO_CHAR --------------------------------------------------------------------
create or replace function compat.to_char(t text) returns text
    language sql immutable parallel safe as $$ select t $$;
create or replace function compat.to_char(n numeric) returns text
    language sql immutable parallel safe as $$ select compat.number_text(n) $$;
create or replace function compat.to_char(d timestamp) returns text
    language sql stable parallel safe as $$ select compat.date_text(d) $$;

-- A number with a format: as pg_catalog.to_char, except that a number that
-- does not fit gives '#' over the whole width, sign position included, as on
-- Oracle (100 with '09' gives '###'; 1 gives ' 01').
create or replace function compat.to_char(n numeric, fmt text) returns text
    language sql stable parallel safe as $$
    select case when position('#' in r) > 0 then repeat('#', length(r)) else r end
      from (select pg_catalog.to_char(n, fmt) as r) s $$;
create or replace function compat.to_char(n integer, fmt text) returns text
    language sql stable parallel safe as $$ select compat.to_char(n::numeric, fmt) $$;
create or replace function compat.to_char(n bigint, fmt text) returns text
    language sql stable parallel safe as $$ select compat.to_char(n::numeric, fmt) $$;
create or replace function compat.to_char(n double precision, fmt text) returns text
    language sql stable parallel safe as $$ select compat.to_char(n::numeric, fmt) $$;

-- UPPER / LOWER and LIKE over numbers and dates (Oracle converts them to text
-- first; dates in the session's date format). The lookup dialogs search any
-- column this way.
create or replace function compat.upper(n numeric) returns text
    language sql immutable parallel safe as $$ select compat.number_text(n) $$;
create or replace function compat.lower(n numeric) returns text
    language sql immutable parallel safe as $$ select compat.number_text(n) $$;
create or replace function compat.upper(d timestamp) returns text
    language sql stable parallel safe as $$ select upper(compat.date_text(d)) $$;
create or replace function compat.lower(d timestamp) returns text
    language sql stable parallel safe as $$ select lower(compat.date_text(d)) $$;

create or replace function compat.like_number(n numeric, p text) returns boolean
    language sql immutable strict parallel safe as $$ select compat.number_text(n) like p $$;
create or replace function compat.not_like_number(n numeric, p text) returns boolean
    language sql immutable strict parallel safe as $$ select compat.number_text(n) not like p $$;
create or replace function compat.like_date(d timestamp, p text) returns boolean
    language sql stable strict parallel safe as $$ select compat.date_text(d) like p $$;
create or replace function compat.not_like_date(d timestamp, p text) returns boolean
    language sql stable strict parallel safe as $$ select compat.date_text(d) not like p $$;

drop operator if exists compat.~~ (numeric, text);
drop operator if exists compat.!~~ (numeric, text);
drop operator if exists compat.~~ (timestamp, text);
drop operator if exists compat.!~~ (timestamp, text);
create operator compat.~~ (leftarg = numeric, rightarg = text, function = compat.like_number);
create operator compat.!~~ (leftarg = numeric, rightarg = text, function = compat.not_like_number);
create operator compat.~~ (leftarg = timestamp, rightarg = text, function = compat.like_date);
create operator compat.!~~ (leftarg = timestamp, rightarg = text, function = compat.not_like_date);

-- Null-safe concatenation: Oracle ignores NULL in ||, and an empty result is
-- NULL there. These have the argument types of the built-in operators, so
-- they replace them for every statement on this database; numbers and dates
-- are written as Oracle writes them. The bodies call pg_catalog's operator
-- explicitly (ours would call itself).
create or replace function compat.concat_tt(a text, b text) returns text
    language sql immutable parallel safe as $$
    select nullif(coalesce(a, '') operator(pg_catalog.||) coalesce(b, ''), '') $$;
create or replace function compat.concat_at(a anynonarray, b text) returns text
    language sql stable parallel safe as $$ select compat.concat_tt(a::text, b) $$;
create or replace function compat.concat_ta(a text, b anynonarray) returns text
    language sql stable parallel safe as $$ select compat.concat_tt(a, b::text) $$;
create or replace function compat.concat_nt(a numeric, b text) returns text
    language sql immutable parallel safe as $$ select compat.concat_tt(compat.number_text(a), b) $$;
create or replace function compat.concat_tn(a text, b numeric) returns text
    language sql immutable parallel safe as $$ select compat.concat_tt(a, compat.number_text(b)) $$;
create or replace function compat.concat_dt(a timestamp, b text) returns text
    language sql stable parallel safe as $$ select compat.concat_tt(compat.date_text(a), b) $$;
create or replace function compat.concat_td(a text, b timestamp) returns text
    language sql stable parallel safe as $$ select compat.concat_tt(a, compat.date_text(b)) $$;

-- The operators, with wrappers for the other number and date types so that
-- each finds an exact match (integer || text would be ambiguous otherwise).
do $$
declare
    -- left type, right type, function, type the function takes
    ops text[][] := array[
        ['text', 'text', 'concat_tt', ''],
        ['anynonarray', 'text', 'concat_at', ''], ['text', 'anynonarray', 'concat_ta', ''],
        ['numeric', 'text', 'concat_nt', ''], ['text', 'numeric', 'concat_tn', ''],
        ['timestamp', 'text', 'concat_dt', ''], ['text', 'timestamp', 'concat_td', ''],
        ['integer', 'text', 'concat_nt', 'numeric'], ['text', 'integer', 'concat_tn', 'numeric'],
        ['bigint', 'text', 'concat_nt', 'numeric'], ['text', 'bigint', 'concat_tn', 'numeric'],
        ['smallint', 'text', 'concat_nt', 'numeric'], ['text', 'smallint', 'concat_tn', 'numeric'],
        ['double precision', 'text', 'concat_nt', 'numeric'],
        ['text', 'double precision', 'concat_tn', 'numeric'],
        ['date', 'text', 'concat_dt', 'timestamp'], ['text', 'date', 'concat_td', 'timestamp']];
    fn text;
    i int;
begin
    for i in 1..array_length(ops, 1) loop
        fn := 'compat.' || ops[i][3];
        if ops[i][4] <> '' then
            fn := format('compat.%s_%s', ops[i][3], replace(ops[i][1] || ops[i][2], ' ', ''));
            execute format('create or replace function %s(a %s, b %s) returns text '
                           'language sql stable parallel safe as %L',
                           fn, ops[i][1], ops[i][2],
                           format('select compat.%s(%s, %s)', ops[i][3],
                                  case when ops[i][1] = 'text' then 'a'
                                       else 'a::' || ops[i][4] end,
                                  case when ops[i][2] = 'text' then 'b'
                                       else 'b::' || ops[i][4] end));
        end if;
        execute format('drop operator if exists compat.|| (%s, %s)', ops[i][1], ops[i][2]);
        execute format('create operator compat.|| (leftarg = %s, rightarg = %s, function = %s)',
                       ops[i][1], ops[i][2], fn);
    end loop;
end $$;

-- NVL, TRUNC(date) ----------------------------------------------------------
create or replace function compat.nvl(a anycompatible, b anycompatible) returns anycompatible
    language sql immutable parallel safe as $$ select coalesce(a, b) $$;
create or replace function compat.trunc(d timestamp) returns timestamp
    language sql immutable parallel safe as $$ select date_trunc('day', d) $$;

-- DECODE(expr, search1, result1, ... [, default]) with 1 to 15 pairs. NULL
-- matches NULL. One overload per pair count and per kind of expression and of
-- result (text, number, date), so that mixed uses such as
-- decode(:n, 0, col, :n) and decode(:t, 'T', 'Todos', decode(...)) resolve
-- without casts.
do $$
declare
    kinds text[] := array['text', 'numeric', 'timestamp'];
    e text;
    r text;
    n int;
    k int;
    with_default boolean;
    args text;
    body text;
begin
    foreach e in array kinds loop
        foreach r in array kinds loop
            for n in 1..15 loop
                foreach with_default in array array[false, true] loop
                    args := format('e %s', e);
                    body := 'select case';
                    for k in 1..n loop
                        args := args || format(', s%s %s, r%s %s', k, e, k, r);
                        body := body || format(' when e is not distinct from s%s then r%s', k, k);
                    end loop;
                    if with_default then
                        args := args || format(', d %s', r);
                        body := body || ' else d';
                    end if;
                    body := body || ' end';
                    execute format('create or replace function compat.decode(%s) returns %s '
                                   'language sql immutable parallel safe as %L',
                                   args, r, body);
                end loop;
            end loop;
        end loop;
    end loop;
end $$;

-- Compatibility schema: what the system's Oracle statements expect of the
-- server. On the database's search path, before pg_catalog-shadowing names.
create schema if not exists compat;

create or replace view compat.dual as select 'X'::varchar as dummy;

-- Statement time truncated to the second, in the session's time zone.
create or replace function compat.sysdate() returns timestamp
    language sql stable as $$ select date_trunc('second', statement_timestamp())::timestamp $$;

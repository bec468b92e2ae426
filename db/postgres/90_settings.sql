-- Session settings the module relies on, fixed on the database itself since
-- the module often works on a host's connection where no NLS routine runs.
do $$
begin
    execute format('alter database %I set datestyle = %L', current_database(), 'ISO, DMY');
    -- Quoted literals read as written (no backslash escapes); the driver
    -- checks this on every session as well.
    execute format('alter database %I set standard_conforming_strings = on', current_database());
    execute format('alter database %I set search_path = %s', current_database(),
                   'compat, "$user", public, pg_catalog');
end $$;

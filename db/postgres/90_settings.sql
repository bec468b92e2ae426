-- Session settings the module relies on, fixed on the database itself since
-- the module often works on a host's connection where no NLS routine runs.
do $$
begin
    execute format('alter database %I set datestyle = %L', current_database(), 'ISO, DMY');
    execute format('alter database %I set search_path = %s', current_database(),
                   'compat, "$user", public, pg_catalog');
end $$;

-- The server clock as the module reads it (SYSDATE). A session may pin it
-- with the setting korva.sysdate ('YYYY-MM-DD HH24:MI:SS'), so that clock
-- checks can be shown at exact distances; unset, it is the statement time
-- truncated to the second.
create or replace function compat.sysdate() returns timestamp
    language sql stable as $$
    select coalesce(nullif(current_setting('korva.sysdate', true), '')::timestamp,
                    date_trunc('second', statement_timestamp())::timestamp)
$$;

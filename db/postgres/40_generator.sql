-- Volume data for benchmarks and fetch tests; defined here, never run at
-- reset. korva_gen.generate_items(n) adds receptions for company 1 in 2026
-- (one per 100 items, ids from 1000000 up) with n product item rows, and
-- returns the number of item rows added. korva_gen.remove_items() undoes it.
create schema if not exists korva_gen;

create or replace function korva_gen.generate_items(n integer) returns bigint
    language plpgsql as $$
declare
    base numeric := greatest(1000000,
        coalesce((select max(id_recepcao_produto) + 1 from korva_ven.recepcao_produto), 0));
    item_base numeric := greatest(1000000000,
        coalesce((select max(id_item_recepcao_produto) + 1
                    from korva_ven.item_recepcao_produto), 0));
    receptions integer := (n + 99) / 100;
    added bigint;
    c record;
    fks text[] := '{}';
begin
    -- Checking the foreign keys row by row would take most of the time: drop
    -- them and add them back after the insert, which validates all rows in one
    -- pass (all inside this function's transaction).
    for c in select conname, pg_get_constraintdef(oid) as def
               from pg_constraint
              where conrelid = 'korva_ven.item_recepcao_produto'::regclass and contype = 'f' loop
        execute format('alter table korva_ven.item_recepcao_produto drop constraint %I', c.conname);
        fks := fks || format('add constraint %I %s', c.conname, c.def);
    end loop;
    insert into korva_ven.recepcao_produto
        (id_recepcao_produto, codigo_empresa, id_entidade, data_recepcao, tipo_recepcao,
         numero_nota_entrada)
    select base + g, 1, 1 + g % 5, timestamp '2026-01-01' + (g % 365) * interval '1 day',
           (array['E','X','R','N','C','A','I','M','D'])[1 + g % 9], 900000 + g
      from generate_series(0, receptions - 1) g;
    insert into korva_ven.item_recepcao_produto
        (id_item_recepcao_produto, id_recepcao_produto, sequencial_produto, peso, quantidade)
    select item_base + g, base + g / 100, 1 + g % 7, 5 + (g % 400) / 10.0, 1 + g % 6
      from generate_series(0, n - 1) g;
    get diagnostics added = row_count;
    if cardinality(fks) > 0 then
        execute 'alter table korva_ven.item_recepcao_produto ' || array_to_string(fks, ', ');
    end if;
    return added;
end $$;

create or replace function korva_gen.remove_items() returns void
    language sql as $$
    delete from korva_ven.item_recepcao_produto where id_item_recepcao_produto >= 1000000000;
    delete from korva_ven.recepcao_produto where id_recepcao_produto >= 1000000;
$$;

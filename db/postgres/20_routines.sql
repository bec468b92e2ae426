-- Stand-ins for the system's stored routines. On Oracle they are
-- KORVA.<routine> and KORVA.<package>.<routine>; here each package is a
-- schema of its own, which is what the statement translator calls.
create schema if not exists pkg_korva;
create schema if not exists pkg_erro;
create schema if not exists pkg_inconsistencia_contabil;

-- Session formats the module relies on (dates as day/month/year).
create or replace procedure korva.set_nls_parameters()
    language plpgsql as $$
begin
    perform set_config('datestyle', 'ISO, DMY', false);
    perform set_config('korva.nls_date_format', 'DD/MM/YYYY', false);
end $$;

-- 1 when the session's user may see the company, 0 otherwise. With the
-- session setting korva.permissao_falha = '1' it fails, as the permission
-- check of a broken session would (tests of the report window's start).
create or replace function korva.permissao_empresa(p_empresa numeric) returns numeric
    language plpgsql stable as $$
begin
    if current_setting('korva.permissao_falha', true) = '1' then
        raise exception 'Falha ao verificar a permissão da empresa %.', p_empresa;
    end if;
    return case when exists (select 1
                               from korva.permissao_empresa_negada n
                              where upper(n.usuario) = upper(current_user::text)
                                and n.codigo_empresa = p_empresa)
                then 0 else 1 end;
end $$;

-- The session's current company: set_empresa keeps it in a session setting;
-- get_empresa reads it, else the setting korva.empresa_padrao, else 1.
create or replace procedure pkg_korva.set_empresa(p_empresa numeric)
    language plpgsql as $$
begin
    perform set_config('korva.empresa', coalesce(p_empresa::text, ''), false);
end $$;

create or replace function pkg_korva.get_empresa() returns numeric
    language sql stable as $$
    select coalesce(nullif(current_setting('korva.empresa', true), ''),
                    nullif(current_setting('korva.empresa_padrao', true), ''),
                    '1')::numeric $$;

-- The message a user reads for a raw error text. Never NULL.
create or replace function pkg_erro.mensagem_erro(p_mensagem text) returns text
    language plpgsql stable as $$
declare
    m text := btrim(coalesce(p_mensagem, ''), E' \t\r\n');
begin
    m := regexp_replace(m, '^(ORA-[0-9]+: *)+', '');
    if m = '' then
        return 'Ocorreu um erro não identificado. Procure o suporte do sistema.';
    elsif m ~* 'duplicate key|unique constraint|ORA-00001' then
        return 'Registro duplicado: já existe um registro com estes dados.';
    elsif m ~* 'foreign key|violates.*constraint' then
        return 'Operação não permitida: o registro está relacionado a outros dados.';
    elsif m ~* 'connection|server closed|terminat' then
        return 'A conexão com o banco de dados foi perdida. ' || m;
    elsif m ~* 'permission denied|insufficient privileges' then
        return 'Usuário sem permissão para esta operação.';
    end if;
    return 'Erro: ' || m;
end $$;

-- Accounting inconsistencies of the failed operation, for the current company.
-- The session setting korva.inconsistencia_modo lets tests take the other
-- branches of the error path: 'vazia' records nothing, 'falha' fails, and
-- 'falha_lista' records the rows but leaves the server clock unreadable
-- (korva.sysdate) until zera_inconsistencia, so that preparing the list fails.
create or replace procedure pkg_inconsistencia_contabil.grava_inconsistencia()
    language plpgsql as $$
declare
    empresa numeric := pkg_korva.get_empresa();
    modo text := coalesce(current_setting('korva.inconsistencia_modo', true), '');
begin
    if modo = 'falha' then
        raise exception 'Falha ao gravar as inconsistências contábeis.';
    end if;
    if modo <> 'vazia' then
        insert into korva_fis.inconsistencia_contabilizacao
            (codigo_empresa, data, chave, especie, documento, descricao_erro)
        values (empresa, date_trunc('day', localtimestamp), 1001, 'NF Entrada', '000123',
                'Conta contábil não cadastrada para o produto 101 - PICANHA BOVINA.'),
               (empresa, date_trunc('day', localtimestamp), 1002, 'NF Saída', '000456',
                'Centro de custo inválido na operação fiscal 5101.');
    end if;
    if modo = 'falha_lista' then
        perform set_config('korva.sysdate', 'relógio indisponível', false);
    end if;
    perform set_config('korva.inconsistencia_gravada', '1', false);
end $$;

create or replace procedure pkg_inconsistencia_contabil.zera_inconsistencia()
    language plpgsql as $$
begin
    if coalesce(current_setting('korva.inconsistencia_modo', true), '') = 'falha_lista' then
        perform set_config('korva.sysdate', '', false);
    end if;
    perform set_config('korva.inconsistencia_gravada', '0', false);
end $$;

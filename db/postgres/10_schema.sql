-- Tables of the system that the module reads or writes, with the columns its
-- statements use and the keys and indexes the report's joins and filters need.
create schema if not exists korva;
create schema if not exists korva_fis;
create schema if not exists korva_ven;
create schema if not exists korva_mat;

-- Hand-off rows the host writes for the module ("*BDE*" + parameter name).
create table korva.korva_session (
    name     varchar(200),
    c_value  varchar(4000),
    n_value  numeric
);

create table korva_fis.empresa (
    codigo_empresa  numeric primary key,
    razao_social    varchar(120) not null,
    logotipo        bytea
);

create table korva_mat.familia (
    codigo_familia  numeric primary key,
    nome            varchar(80) not null
);

create table korva_mat.material (
    codigo_material numeric primary key,
    nome            varchar(120) not null,
    codigo_familia  numeric not null references korva_mat.familia
);
create index material_familia_ix on korva_mat.material (codigo_familia);

create table korva_ven.produto (
    sequencial_produto numeric primary key,
    codigo_produto     varchar(20) not null,
    descricao          varchar(120) not null,
    codigo_material    numeric not null references korva_mat.material
);
create index produto_material_ix on korva_ven.produto (codigo_material);

create table korva_ven.entidade (
    id_entidade numeric primary key,
    nome        varchar(120)
);

create table korva_ven.recepcao_produto (
    id_recepcao_produto numeric primary key,
    codigo_empresa      numeric not null references korva_fis.empresa,
    id_entidade         numeric references korva_ven.entidade,
    data_recepcao       timestamp not null,
    tipo_recepcao       varchar(1) not null,
    numero_nota_entrada numeric
);
create index recepcao_empresa_data_ix on korva_ven.recepcao_produto (codigo_empresa, data_recepcao);
create index recepcao_data_ix on korva_ven.recepcao_produto (data_recepcao);

create table korva_ven.item_recepcao_produto (
    id_item_recepcao_produto numeric primary key,
    id_recepcao_produto      numeric not null references korva_ven.recepcao_produto,
    sequencial_produto       numeric not null references korva_ven.produto,
    peso                     numeric(14,3),
    quantidade               numeric(14,3)
);
create index item_recepcao_produto_rec_ix on korva_ven.item_recepcao_produto (id_recepcao_produto);

create table korva_ven.item_recepcao_material (
    id_item_recepcao_material numeric primary key,
    id_recepcao_produto       numeric not null references korva_ven.recepcao_produto,
    codigo_material           numeric not null references korva_mat.material,
    peso                      numeric(14,3),
    quantidade                numeric(14,3)
);
create index item_recepcao_material_rec_ix on korva_ven.item_recepcao_material (id_recepcao_produto);

create table korva_ven.pedido (
    sequencial_pedido numeric primary key,
    codigo_empresa    numeric not null references korva_fis.empresa
);

create table korva_ven.boletim_ocorrencia_dev (
    id_boletim_ocorrencia_dev numeric primary key,
    sequencial_pedido         numeric not null references korva_ven.pedido,
    data                      timestamp not null
);
create index boletim_ocorrencia_dev_data_ix on korva_ven.boletim_ocorrencia_dev (data);

create table korva_ven.boletim_ocorrencia_dev_item (
    id_boletim_ocorrencia_dev_item numeric primary key,
    id_boletim_ocorrencia_dev      numeric not null references korva_ven.boletim_ocorrencia_dev,
    sequencial_produto             numeric not null references korva_ven.produto,
    peso                           numeric(14,3),
    quantidade                     numeric(14,3)
);
create index boletim_item_boletim_ix on korva_ven.boletim_ocorrencia_dev_item (id_boletim_ocorrencia_dev);

-- Accounting inconsistencies recorded by the online accounting checks.
create table korva_fis.inconsistencia_contabilizacao (
    codigo_empresa  numeric,
    data            timestamp,
    chave           numeric,
    especie         varchar(60),
    documento       varchar(60),
    descricao_erro  varchar(4000),
    usuario         varchar(60) default current_user
);

-- Companies a login may not see (stand-in for the system's permission
-- tables): korva.permissao_empresa gives 0 for these pairs, 1 otherwise.
create table korva.permissao_empresa_negada (
    usuario         varchar(60) not null,
    codigo_empresa  numeric not null,
    primary key (usuario, codigo_empresa)
);

-- Small, deterministic sample data for the received-products report: four
-- companies (one with a logo, one with an accented name, one with a code
-- above 99), families, materials, products, suppliers, receptions of every
-- kind in January and February 2026 (dates without time of day), product and
-- material items, and occurrence reports (devolutions) with items.

insert into korva_fis.empresa (codigo_empresa, razao_social, logotipo) values
    (1, 'KORVA ALIMENTOS LTDA',
     '\x424d4e0000000000000036000000280000000400000002000000010018000000000018000000130b0000130b000000000000000000000000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff'),
    (2, 'Frigorífico São João S.A.', null),
    (3, 'DISTRIBUIDORA ÁGUA BRANCA LTDA', null),
    (100, 'COMERCIAL CENTENÁRIO LTDA', null);

insert into korva_mat.familia (codigo_familia, nome) values
    (10, 'BOVINOS'), (20, 'SUÍNOS'), (30, 'AVES'), (40, 'EMBALAGENS');

insert into korva_mat.material (codigo_material, nome, codigo_familia) values
    (1001, 'CARCAÇA BOVINA', 10), (1002, 'TRASEIRO BOVINO', 10),
    (2001, 'CARCAÇA SUÍNA', 20), (2002, 'PERNIL SUÍNO', 20),
    (3001, 'FRANGO INTEIRO', 30),
    (4001, 'CAIXA DE PAPELÃO', 40), (4002, 'FILME PLÁSTICO', 40);

insert into korva_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_material) values
    (1, '101', 'PICANHA BOVINA', 1002),
    (2, '102', 'ALCATRA BOVINA', 1002),
    (3, '103', 'COSTELA BOVINA', 1001),
    (4, '201', 'PERNIL SUÍNO CONGELADO', 2002),
    (5, '202', 'LOMBO SUÍNO', 2001),
    (6, '301', 'FRANGO INTEIRO CONGELADO', 3001),
    (7, '302', 'COXA E SOBRECOXA', 3001);

insert into korva_ven.entidade (id_entidade, nome) values
    (1, 'FRIGORÍFICO BOM GADO LTDA'),
    (2, 'GRANJA SANTA CLARA'),
    (3, 'O''BRIEN CARNES LTDA'),
    (4, 'COOPERATIVA VALE VERDE'),
    (5, 'AGRO NORTE 50%\SUL LTDA');

-- Receptions: every kind for company 1, a few for the others; 3 and 14 have
-- no supplier; 11 has no items; 18 lies outside the two months.
insert into korva_ven.recepcao_produto
    (id_recepcao_produto, codigo_empresa, id_entidade, data_recepcao, tipo_recepcao,
     numero_nota_entrada) values
    (1, 1, 1, '2026-01-05', 'E', 5001),
    (2, 1, 2, '2026-01-10', 'X', 5002),
    (3, 1, null, '2026-01-15', 'R', 5003),
    (4, 1, 3, '2026-01-20', 'N', 5004),
    (5, 1, 1, '2026-01-31', 'C', 5005),
    (6, 1, 4, '2026-02-01', 'A', 5006),
    (7, 1, 2, '2026-02-05', 'I', 5007),
    (8, 1, 5, '2026-02-10', 'M', 5008),
    (9, 1, 3, '2026-02-15', 'D', 5009),
    (10, 1, 1, '2026-02-28', 'X', 5010),
    (11, 1, 2, '2026-02-20', 'C', null),
    (12, 2, 4, '2026-01-12', 'E', 6001),
    (13, 2, 5, '2026-02-03', 'C', 6002),
    (14, 2, null, '2026-02-14', 'M', 6003),
    (15, 100, 1, '2026-01-25', 'E', 7001),
    (16, 100, 3, '2026-02-25', 'X', 7002),
    (17, 3, 2, '2026-02-02', 'C', 8001),
    (18, 1, 4, '2026-03-02', 'E', 5011);

-- Product items: 3 to 7 boxes per reception (none for 8, 11 and 14).
insert into korva_ven.item_recepcao_produto
    (id_item_recepcao_produto, id_recepcao_produto, sequencial_produto, peso, quantidade)
select row_number() over (order by r.id_recepcao_produto, k),
       r.id_recepcao_produto,
       ((r.id_recepcao_produto + k) % 7) + 1,
       10 + ((r.id_recepcao_produto * 7 + k * 3) % 20) + 0.250,
       1 + (r.id_recepcao_produto + k) % 4
  from korva_ven.recepcao_produto r
 cross join generate_series(1, 7) k
 where k <= 3 + r.id_recepcao_produto % 5
   and r.id_recepcao_produto not in (8, 11, 14);

-- Material items for the kinds that bring raw material or packaging.
insert into korva_ven.item_recepcao_material
    (id_item_recepcao_material, id_recepcao_produto, codigo_material, peso, quantidade)
select row_number() over (order by r.id_recepcao_produto, k),
       r.id_recepcao_produto,
       (array[1001, 1002, 2001, 2002, 3001, 4001, 4002])[1 + (r.id_recepcao_produto + k) % 7],
       20 + ((r.id_recepcao_produto * 5 + k * 11) % 30) + 0.500,
       2 + (r.id_recepcao_produto * k) % 3
  from korva_ven.recepcao_produto r
 cross join generate_series(1, 4) k
 where r.id_recepcao_produto in (2, 6, 7, 8, 10, 13, 14, 16);

-- Orders and occurrence reports (devolutions by customers).
insert into korva_ven.pedido (sequencial_pedido, codigo_empresa) values
    (1, 1), (2, 1), (3, 2), (4, 100), (5, 1);

insert into korva_ven.boletim_ocorrencia_dev (id_boletim_ocorrencia_dev, sequencial_pedido, data) values
    (1, 1, '2026-01-18'), (2, 2, '2026-02-12'), (3, 3, '2026-02-07'),
    (4, 4, '2026-02-27'), (5, 5, '2026-03-05');

insert into korva_ven.boletim_ocorrencia_dev_item
    (id_boletim_ocorrencia_dev_item, id_boletim_ocorrencia_dev, sequencial_produto, peso, quantidade)
select row_number() over (order by b.id_boletim_ocorrencia_dev, k),
       b.id_boletim_ocorrencia_dev,
       ((b.id_boletim_ocorrencia_dev * 2 + k) % 7) + 1,
       5 + ((b.id_boletim_ocorrencia_dev * 3 + k * 7) % 10) + 0.125,
       1 + k % 2
  from korva_ven.boletim_ocorrencia_dev b
 cross join generate_series(1, 3) k;

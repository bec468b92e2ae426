delete itens where id in (select id from t1, t2 where t1.a = t2.a(+) /* c */ -- z
)
-- Every function in its three forms: no variables, a jsonb object, a row.
SET datestyle = ISO;

-- The text form is the library's own: 15 significant digits, m/d/yy dates.
SELECT f, kexla_eval(f) FROM (VALUES
  ('1 + 2 * 3'), ('7 / 2'), ('2147483647 + 1'), ('1 / 3'), ('1E20'),
  ('UPPER(''kexla'') + ''!'''), ('{12/25/95} + 7'), ('{12/25/95} + 0.75'),
  ('2 = 2 AND 3 = 3'), ('(2 = 2) AND (3 = 3)'), ('IIF(1 > 2, ''yes'', ''no'')'),
  ('SUM(1, 2, 3) / 4'), ('FV(100, 0.1, 2)')) AS t(f);

-- The typed forms convert numbers, truth values and dates as formulas do.
SELECT f, kexla_float(f), kexla_int(f), kexla_bool(f) FROM (VALUES
  ('2 + 3'), ('2 * 3'), ('7 / 2'), ('-7 / 2'), ('TRUE'), ('1 > 2'), ('0.0'),
  ('2147483647 * 4')) AS t(f);
SELECT f, kexla_date(f), kexla_float(f) FROM (VALUES
  ('{12/25/95}'), ('{12/25/1995 18:30}'), ('DATE(12, 25, 1995) + TIME(6, 0, 0)'),
  ('728652'), ('{1/2/95} - {1/1/95}')) AS t(f);

-- Variables from a jsonb object, by key, whatever its letter case.
SELECT kexla_eval('QTY * PRICE', v), kexla_float('qty * price', v), kexla_int('Qty + 1', v),
       kexla_bool('PAID', v), kexla_eval('UPPER(WHO)', v), kexla_date('DATEVALUE(DUE) + 1', v)
FROM (VALUES ('{"qty": 3, "price": 9.5, "paid": true, "who": "ann", "due": "12/25/95"}'::jsonb)) AS t(v);

-- Variables from a row, by column name.
CREATE TABLE orders (id integer, qty integer, price numeric(10, 2), discount float8,
                     item text, ordered date);
INSERT INTO orders VALUES (1, 3, 9.50, 0.1, 'pen', '1995-12-25'),
                          (2, 10, 0.25, 0, 'ink', '1996-02-28');
SELECT id, kexla_eval('QTY * PRICE * (1 - DISCOUNT)', o), kexla_float('QTY * PRICE', o),
       kexla_int('QTY * 2', o), kexla_bool('QTY > 5', o), kexla_date('ORDERED + 2', o),
       kexla_eval('UPPER(ITEM) + "!"', o)
FROM orders o ORDER BY id;
-- A row of any kind: a subquery's row, a row constructor.
SELECT kexla_eval('A + B', t) FROM (SELECT 1 AS a, 2.5 AS b) AS t;
SELECT kexla_eval('F1 * F2', ROW(6, 7));

-- The formula may come from the data too, one per row.
CREATE TABLE rules (id integer, rule text);
INSERT INTO rules VALUES (1, 'QTY * PRICE'), (2, 'QTY + 100');
SELECT o.id, kexla_float(r.rule, o) FROM orders o JOIN rules r USING (id) ORDER BY o.id;

-- STRICT: a NULL formula or NULL variables give NULL.
SELECT kexla_eval(NULL), kexla_float(NULL, '{}'::jsonb), kexla_int('1', NULL::jsonb),
       kexla_bool('TRUE', NULL::orders) IS NULL AS null_row;

-- Random numbers and the clock are read at every call.
SELECT count(DISTINCT kexla_float('RAND()')) > 1 AS rand_varies FROM generate_series(1, 10);
-- NOW() is the server's local time, so only its day is checked against the session's.
SELECT abs(extract(epoch FROM kexla_date('NOW()') - localtimestamp)) < 86400 AS now_is_today,
       kexla_date('TODAY()') = date_trunc('day', kexla_date('NOW()')) AS today_is_now_s_day;
SELECT provolatile, proparallel, count(*) FROM pg_proc
WHERE proname LIKE 'kexla\_%' GROUP BY 1, 2 ORDER BY 1, 2;

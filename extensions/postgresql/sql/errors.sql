-- Failures raise SQL errors with a data-exception SQLSTATE, the status and message in
-- the message, the formula and the position in the detail.
CREATE FUNCTION failure(formula text, vars jsonb DEFAULT '{}') RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
  state text;
  message text;
  detail text;
  hint text;
BEGIN
  PERFORM kexla_eval(formula, vars);
  RETURN 'ok';
EXCEPTION WHEN OTHERS THEN
  GET STACKED DIAGNOSTICS state = RETURNED_SQLSTATE, message = MESSAGE_TEXT,
                          detail = PG_EXCEPTION_DETAIL, hint = PG_EXCEPTION_HINT;
  RETURN state || ' ' || message || ' | ' || replace(detail, E'\n', ' ') ||
         coalesce(' | ' || nullif(hint, ''), '');
END $$;

SELECT f, failure(f) FROM (VALUES
  ('1 +'), ('1 2'), ('(1'), ('SIN 1'), ('SIN()'), ('NOSUCH(1)'), ('X'), ('1.2.3'),
  ('''1'' + 1'), ('5 := 1'), ('{2/30/95}'), ('1 ? 2'), ('')) AS t(f);
SELECT f, failure(f) FROM (VALUES
  ('1 / 0'), ('7 MOD 0'), ('SQRT(-1)'), ('LN(0)'), ('EXP(710)'), ('VAL(''12a'')'),
  ('DATEVALUE(''nope'')'), ('CHOOSE(5, 1, 2)'), ('TIME(25, 0, 0)')) AS t(f);
-- Variables: an unknown name, a type formulas cannot read, two keys for one name.
SELECT f, v, failure(f, v) FROM (VALUES
  ('A + 1', '{"b": 1}'::jsonb), ('A + 1', '{"a": [1, 2]}'), ('A', '{"a": 1, "A": 2}'),
  ('[A] - [a]', '{"a": 1, "A": 2}'), ('X', '[1, 2]'), ('X', '7')) AS t(f, v);
-- A uuid column is refused only when the formula reads it.
CREATE TABLE odd (id integer, u uuid);
INSERT INTO odd VALUES (1, '00000000-0000-0000-0000-000000000001');
SELECT kexla_eval('ID + 1', o) FROM odd o;
SELECT kexla_eval('U', o) FROM odd o;
SELECT kexla_eval('X + 1', 42);

-- The typed forms refuse a result of a type they cannot take.
SELECT kexla_float('''abc''');
SELECT kexla_date('TRUE');
SELECT kexla_int('1E300');
SELECT kexla_date('1E9');
-- Dates a formula cannot hold.
SELECT kexla_eval('D + 1', r) FROM (VALUES ('infinity'::date)) AS r(d);
SELECT kexla_eval('D', r) FROM (VALUES ('0044-03-15 BC'::date)) AS r(d);

-- A failure in one row stops the query, as in any SQL function.
SELECT kexla_float('10 / X', jsonb_build_object('x', g)) FROM generate_series(2, -1, -1) AS g;

-- Texts that are no formula, by construction and at random, never crash the backend.
SELECT count(*) AS refused FROM (VALUES
  (repeat('(', 100000)), (repeat('1+', 100000) || '1'), (repeat('x', 100000)),
  (repeat('SIN(', 5000) || '1' || repeat(')', 5000)), ('{'), ('{12/25'), ('''open'),
  ('"open'), ('[open'), (']'), (':='), ('X :='), ('MID(''a'', 1,'), (E'\t'), ('é + 1'),
  (chr(1)), ('$FF'), ('1E99999'), ('--1'), ('[]'), ('[' || repeat('n', 300) || ']')) AS t(f)
WHERE failure(f) <> 'ok';
SELECT setseed(0.25);
SELECT count(*) > 0 AS some_refused, count(*) < 3000 AS some_ran
FROM (SELECT string_agg(substr('0123456789.+-*/^()[]{}''",:=<>ABSQRTMIDXYZ ',
                               1 + floor(random() * 44)::integer, 1), '') AS f
      FROM generate_series(1, 3000) AS g, generate_series(1, 12) AS c GROUP BY g) AS t
WHERE failure(f, '{"x": 1, "y": "two", "z": true}') <> 'ok';
SELECT kexla_eval('1 + 1') AS still_alive;
-- A blank formula has no value: NULL.
SELECT kexla_eval(E' \t') IS NULL AS blank_text, kexla_float(' ') IS NULL AS blank_float;

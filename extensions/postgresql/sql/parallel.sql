-- Parallel query: every evaluating function is PARALLEL SAFE, workers compile their own
-- formulas and get the leader's constants.
CREATE TABLE big (id integer, qty integer, price numeric(10, 2), discount float8, note text);
INSERT INTO big SELECT g, 1 + g % 20, (g % 1000) / 10.0 + 0.99, (g % 30) / 100.0, 'n' || g % 7
FROM generate_series(1, 300000) AS g;
ANALYZE big;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 4;
SET kexla.constants = 'BONUS := 3';

-- How many workers a query really ran with.
CREATE FUNCTION workers_launched(query text) RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  plan json;
BEGIN
  EXECUTE 'EXPLAIN (ANALYZE, FORMAT JSON) ' || query INTO plan;
  RETURN (plan -> 0 -> 'Plan' -> 'Plans' -> 0 ->> 'Workers Launched')::integer;
END $$;

EXPLAIN (COSTS OFF)
SELECT sum(kexla_int('QTY * BONUS + ID MOD 7', b)), sum(kexla_float('QTY * PRICE * (1 - DISCOUNT)', b))
FROM big b;
SELECT workers_launched($$SELECT sum(kexla_int('QTY * BONUS + ID MOD 7', b)) FROM big b$$) > 0
  AS ran_in_parallel;
CREATE TABLE parallel_result AS
SELECT sum(kexla_int('QTY * BONUS + ID MOD 7', b)) AS exact,
       sum(kexla_float('QTY * PRICE * (1 - DISCOUNT)', b)) AS float,
       sum(kexla_float('X * 2', jsonb_build_object('x', id))) AS json,
       count(*) FILTER (WHERE kexla_eval('NOTE + "!"', b) = note || '!') AS texts
FROM big b;

SET max_parallel_workers_per_gather = 0;
SELECT workers_launched($$SELECT sum(kexla_int('QTY * BONUS + ID MOD 7', b)) FROM big b$$) IS NULL
  AS ran_serially;
SELECT p.exact = s.exact AS same_exact, abs(p.float - s.float) < 1e-6 * abs(s.float) AS same_float,
       p.json = s.json AS same_json, p.texts = s.texts AS same_texts, s.texts
FROM parallel_result p,
     (SELECT sum(kexla_int('QTY * BONUS + ID MOD 7', b)) AS exact,
             sum(kexla_float('QTY * PRICE * (1 - DISCOUNT)', b)) AS float,
             sum(kexla_float('X * 2', jsonb_build_object('x', id))) AS json,
             count(*) FILTER (WHERE kexla_eval('NOTE + "!"', b) = note || '!') AS texts
      FROM big b) AS s;
-- Both agree with SQL's own arithmetic.
SELECT exact = (SELECT sum(qty * 3 + id % 7) FROM big) AS exact_is_sql FROM parallel_result;

-- A failure in a worker reaches the leader as the same error.
SET max_parallel_workers_per_gather = 4;
SET parallel_leader_participation = off;
SELECT sum(kexla_float('1 / (ID - 250000)', b)) FROM big b;

-- The backend keeps compiled formulas keyed by text and variable layout, least recently
-- used first out. compiles() is how many compilations the cache has done so far.
SET datestyle = ISO;
CREATE FUNCTION compiles() RETURNS bigint LANGUAGE sql AS 'SELECT compiles FROM kexla_cache_stats()';
CREATE TABLE items AS SELECT g AS qty, g * 0.5 AS price FROM generate_series(1, 1000) AS g;

-- A million-row query compiles each formula once: here a thousand rows, one compilation.
SELECT compiles() AS before \gset
SELECT sum(kexla_float('QTY * PRICE', i)) FROM items i;
SELECT compiles() - :before AS compiled;
-- A second query, or a second call site, finds it in the cache.
SELECT sum(kexla_float('QTY * PRICE', i)), sum(kexla_float('QTY * PRICE', i)) FROM items i;
SELECT compiles() - :before AS compiled;
-- The same text over another layout is another entry: a jsonb object, another row type,
-- a key whose value changes type.
SELECT kexla_float('QTY * PRICE', '{"qty": 2, "price": 1.5}'::jsonb);
SELECT kexla_float('QTY * PRICE', t) FROM (SELECT 2 AS price, 3 AS qty) AS t;
SELECT compiles() - :before AS compiled;
SELECT v, kexla_eval('X + X', v) FROM (VALUES ('{"x": 1}'::jsonb), ('{"x": "a"}'), ('{"x": 2}'),
                                             ('{"x": true}')) AS t(v);
SELECT compiles() - :before AS compiled;
-- Formulas from the data, one per row: each distinct text is compiled once.
SELECT compiles() AS before \gset
SELECT sum(kexla_float(CASE WHEN qty % 2 = 0 THEN 'QTY * 2' ELSE 'PRICE + 1' END, i)) FROM items i;
SELECT compiles() - :before AS compiled;

-- Constants: compiled formulas copy their values, so changing them recompiles.
SET kexla.constants = 'TAXRATE := 0.25; WHO := ''Ann''; DUE := {12/25/95}';
SELECT kexla_float('QTY * TAXRATE', i), kexla_eval('WHO + "!"'), kexla_date('DUE + 1')
FROM items i WHERE qty = 4;
SELECT compiles() AS before \gset
SET kexla.constants = 'TAXRATE := 0.5';
SELECT kexla_float('QTY * TAXRATE', i) FROM items i WHERE qty = 4;
SELECT compiles() - :before AS compiled;
-- A constant removed: the cached formula is gone with it.
RESET kexla.constants;
SELECT kexla_float('QTY * TAXRATE', i) FROM items i WHERE qty = 4;
-- SET LOCAL ends with the transaction, and so do its constants.
BEGIN;
SET LOCAL kexla.constants = 'TAXRATE := 2';
SELECT kexla_float('TAXRATE * 3');
COMMIT;
SELECT kexla_float('TAXRATE * 3');
-- A constant hides a column of the same name.
SET kexla.constants = 'QTY := 100';
SELECT kexla_float('QTY', i), kexla_float('[qty]', i) FROM items i WHERE qty = 4;
RESET kexla.constants;
-- Settings that cannot be applied are refused whole.
SET kexla.constants = 'PI := 3';
SET kexla.constants = 'SUM := 3';
SET kexla.constants = 'AND := 3';
SET kexla.constants = 'A := 1; A := 2';
SET kexla.constants = 'B := 1 +';
SET kexla.constants = 'C = 1';
SET kexla.constants = 'D := ''open';
SET kexla.constants = '; E1 := ''a;b'' ; ';
SELECT kexla_eval('E1');
RESET kexla.constants;

-- Bounded, least recently used: with room for two, A B A C evicts B, not A.
SET kexla.cache_size = 2;
SELECT entries, capacity FROM kexla_cache_stats();
SELECT kexla_eval('1 + 1'), kexla_eval('2 + 2'), kexla_eval('1 + 1'), kexla_eval('3 + 3');
SELECT compiles() AS before \gset
SELECT kexla_eval('1 + 1');
SELECT compiles() - :before AS compiled_a;
SELECT kexla_eval('2 + 2');
SELECT compiles() - :before AS compiled_b;
SELECT entries, evictions > 0 AS evicted FROM kexla_cache_stats();
-- Two call sites taking turns in a cache of one still give the right answers.
SET kexla.cache_size = 1;
SELECT sum(kexla_float('QTY', i)), sum(kexla_float('PRICE', i)) FROM items i;
RESET kexla.cache_size;

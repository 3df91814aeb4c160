-- How each column type reaches a formula, and what NULL does.
SET datestyle = ISO;
SET timezone = 'UTC';
CREATE TYPE mood AS ENUM ('sad', 'happy');
CREATE DOMAIN positive AS integer CHECK (VALUE > 0);
CREATE TABLE typed (
  i2 smallint, i4 integer, i8 bigint, f4 real, f8 double precision, n numeric,
  b boolean, t text, vc varchar(10), bp char(5), nm name, ch "char", m mood, p positive,
  d date, ts timestamp, tz timestamptz, tm time, u uuid, j jsonb, "Unit Price" numeric);
INSERT INTO typed VALUES (
  -2, 40, 5, 1.5, 2.25, 10.125, true, 'text', 'varchar', 'ab', 'name', 'c', 'happy', 7,
  '1995-12-25', '1995-12-25 18:30', '1995-12-25 18:30:00+00', '06:00', NULL, '{}', 4.5);

-- Each type as text, and added to itself (numbers add, texts join, truth values OR).
SELECT c, kexla_eval(c, r) AS value, kexla_eval(c || ' + ' || c, r) AS doubled
FROM typed r, unnest(ARRAY['I2', 'I4', 'I8', 'F4', 'F8', 'N', 'B', 'T', 'VC', '[bp]', 'NM', 'CH',
                           'M', 'P', 'D', 'TS', 'TZ', 'TM', '[Unit Price]']) AS c;
-- Integers stay Integers (so DIV works), numbers are Floats, dates are Dates.
SELECT kexla_eval('I2 DIV 2 + I4 DIV 3 + I8 DIV 2', r), kexla_eval('F4 + F8 + N', r),
       kexla_date('D + 1', r), kexla_date('TS + 0.25', r), kexla_date('TZ', r),
       kexla_eval('TM', r), kexla_eval('LENGTH([bp]) + LENGTH(VC)', r), kexla_bool('B AND (P = 7)', r)
FROM typed r;
-- A timestamptz is read in the session's time zone.
SET timezone = 'Europe/Berlin';
SELECT kexla_date('TZ', r) FROM typed r;
SET timezone = 'UTC';

-- A bigint beyond 32 bits is a Float, so it is never refused.
SELECT i8, kexla_eval('I8 + 1', r) FROM (VALUES (2147483647::bigint), (2147483648), (-9007199254740993)) AS r(i8);
-- Texts longer than a formula's 255 characters are cut, at a character boundary.
SELECT length(kexla_eval('S', r)), octet_length(kexla_eval('S', r))
FROM (VALUES (repeat('x', 300)), (repeat('é', 200))) AS r(s);

-- NULL rule: a NULL column the formula reads makes the result NULL; others do not matter.
CREATE TABLE sparse (a integer, b text, c date);
INSERT INTO sparse VALUES (1, NULL, NULL), (NULL, 'x', NULL), (2, 'y', '1995-12-25');
SELECT a, b, kexla_eval('A * 2', s) AS uses_a, kexla_eval('B + "!"', s) AS uses_b,
       kexla_eval('IIF(A > 0, "pos", B)', s) AS uses_both, kexla_float('1', s) AS uses_none
FROM sparse s ORDER BY a NULLS LAST;
-- The same in a jsonb object: a JSON null is NULL, keys the formula does not read are ignored.
SELECT v, kexla_eval('A * 2', v) FROM (VALUES ('{"a": 1, "b": null}'::jsonb),
                                             ('{"a": null, "b": 2}'), ('{"a": 1.5, "b": [1]}')) AS t(v);

-- JSON values: whole numbers within 32 bits are Integers, others Floats.
SELECT v, kexla_eval('X DIV 1', v) AS int_only, kexla_eval('X / 2', v)
FROM (VALUES ('{"x": 7}'::jsonb), ('{"x": 1e3}')) AS t(v);
SELECT v, kexla_eval('X + 0.5', v) FROM (VALUES ('{"x": 7.0}'::jsonb), ('{"x": 3000000000}')) AS t(v);
SELECT kexla_eval('S + "!"', '{"s": "hi"}'::jsonb), kexla_bool('B', '{"b": false}'::jsonb),
       kexla_eval('[Unit Price] * 2', '{"Unit Price": 1.25}'::jsonb);

-- Names: plain ones match any letter case, bracketed ones the exact spelling; a name a
-- function or constant takes needs the brackets.
CREATE TABLE names ("Mixed" integer, e integer, "two words" integer, "Aa" integer, "aA" integer);
INSERT INTO names VALUES (1, 2, 3, 4, 5);
SELECT kexla_eval('MIXED + mixed + [Mixed]', n), kexla_eval('E', n), kexla_eval('[e]', n),
       kexla_eval('[two words] * 2', n), kexla_eval('[Aa] - [aA]', n)
FROM names n;

-- An assignment changes only the formula's copy of the value.
SELECT kexla_eval('A := A + 10', s), a FROM sparse s WHERE a = 2;

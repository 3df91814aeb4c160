-- kexla--0.1.0.sql: the SQL functions of the kexla extension.
\echo Use "CREATE EXTENSION kexla" to load this file. \quit

-- Every evaluating function is VOLATILE: a formula may call RAND, NOW, TODAY or TIMENOW,
-- whose results change from call to call, and the function cannot know beforehand.
-- They are PARALLEL SAFE: each worker compiles the formulas itself, and the constants
-- travel to workers with the kexla.constants setting.

CREATE FUNCTION kexla_eval(formula text) RETURNS text
  AS 'MODULE_PATHNAME', 'kexla_eval' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_eval(text) IS 'The formula''s result as text';

CREATE FUNCTION kexla_eval(formula text, vars jsonb) RETURNS text
  AS 'MODULE_PATHNAME', 'kexla_eval' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_eval(text, jsonb) IS 'The formula''s result as text, variables from a JSON object';

CREATE FUNCTION kexla_eval(formula text, r anyelement) RETURNS text
  AS 'MODULE_PATHNAME', 'kexla_eval' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_eval(text, anyelement) IS 'The formula''s result as text, variables from a row by column name';

CREATE FUNCTION kexla_float(formula text) RETURNS double precision
  AS 'MODULE_PATHNAME', 'kexla_float' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_float(text) IS 'The formula''s result as a number';

CREATE FUNCTION kexla_float(formula text, vars jsonb) RETURNS double precision
  AS 'MODULE_PATHNAME', 'kexla_float' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_float(text, jsonb) IS 'The formula''s result as a number, variables from a JSON object';

CREATE FUNCTION kexla_float(formula text, r anyelement) RETURNS double precision
  AS 'MODULE_PATHNAME', 'kexla_float' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_float(text, anyelement) IS 'The formula''s result as a number, variables from a row by column name';

CREATE FUNCTION kexla_int(formula text) RETURNS bigint
  AS 'MODULE_PATHNAME', 'kexla_int' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_int(text) IS 'The formula''s result as a whole number (a Float is truncated toward zero)';

CREATE FUNCTION kexla_int(formula text, vars jsonb) RETURNS bigint
  AS 'MODULE_PATHNAME', 'kexla_int' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_int(text, jsonb) IS 'The formula''s result as a whole number (a Float is truncated toward zero), variables from a JSON object';

CREATE FUNCTION kexla_int(formula text, r anyelement) RETURNS bigint
  AS 'MODULE_PATHNAME', 'kexla_int' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_int(text, anyelement) IS 'The formula''s result as a whole number (a Float is truncated toward zero), variables from a row by column name';

CREATE FUNCTION kexla_bool(formula text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'kexla_bool' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_bool(text) IS 'The formula''s result as a truth value';

CREATE FUNCTION kexla_bool(formula text, vars jsonb) RETURNS boolean
  AS 'MODULE_PATHNAME', 'kexla_bool' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_bool(text, jsonb) IS 'The formula''s result as a truth value, variables from a JSON object';

CREATE FUNCTION kexla_bool(formula text, r anyelement) RETURNS boolean
  AS 'MODULE_PATHNAME', 'kexla_bool' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_bool(text, anyelement) IS 'The formula''s result as a truth value, variables from a row by column name';

CREATE FUNCTION kexla_date(formula text) RETURNS timestamp
  AS 'MODULE_PATHNAME', 'kexla_date' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_date(text) IS 'The formula''s result as a timestamp';

CREATE FUNCTION kexla_date(formula text, vars jsonb) RETURNS timestamp
  AS 'MODULE_PATHNAME', 'kexla_date' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_date(text, jsonb) IS 'The formula''s result as a timestamp, variables from a JSON object';

CREATE FUNCTION kexla_date(formula text, r anyelement) RETURNS timestamp
  AS 'MODULE_PATHNAME', 'kexla_date' LANGUAGE C STRICT VOLATILE PARALLEL SAFE;
COMMENT ON FUNCTION kexla_date(text, anyelement) IS 'The formula''s result as a timestamp, variables from a row by column name';

-- Backend-local figures, so only the leader may report them.
CREATE FUNCTION kexla_cache_stats(OUT entries integer, OUT capacity integer, OUT compiles bigint,
                                  OUT hits bigint, OUT evictions bigint)
  AS 'MODULE_PATHNAME', 'kexla_cache_stats' LANGUAGE C STRICT VOLATILE PARALLEL RESTRICTED;
COMMENT ON FUNCTION kexla_cache_stats() IS 'This backend''s cache of compiled formulas';

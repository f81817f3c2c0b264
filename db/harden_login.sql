-- Optional for sites: the operators' password hashes out of reach of the roles the client
-- connects with. Without it every member of lodvar_reader (the built-in login "lodvar",
-- whose password every copy of the program carries, and the logins of the connection
-- profiles) reads kavex.central_users with its hashes, and can try them offline at leisure.
-- With it:
--   - lodvar_reader may no longer read kavex.central_users;
--   - kavex.fn_check_login(login, key) checks a password against the stored hash on the
--     server and answers with a verdict only (and, for the right password, the user's id and
--     status). Clients find the function and use it in place of reading the table; the
--     dialog's messages stay as they are.
-- What travels: the password's prepared bytes (README.md, "Security"): run the clients'
-- connections over TLS, and keep statement logging with parameters off for their logins.
--
-- Load it after schema.sql as a superuser, in one transaction (psql -v ON_ERROR_STOP=1 -f):
-- it adds the extension pgcrypto when it is missing and the role lodvar_login_check, which
-- owns the function and alone reads the users table for it. Loading it again is harmless;
-- harden_login_remove.sql takes it out. The database must be in UTF8: the function hashes
-- the password's UTF-8 bytes, as the client does.

SET client_min_messages = warning;

BEGIN;

DO $$
BEGIN
    IF (SELECT pg_encoding_to_char(encoding) FROM pg_database
         WHERE datname = current_database()) <> 'UTF8' THEN
        RAISE EXCEPTION 'harden_login.sql needs a database in UTF8; % is in %',
            current_database(), (SELECT pg_encoding_to_char(encoding) FROM pg_database
                                  WHERE datname = current_database());
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'lodvar_login_check') THEN
        CREATE ROLE lodvar_login_check NOLOGIN;
    END IF;
END;
$$;

CREATE EXTENSION IF NOT EXISTS pgcrypto;

GRANT USAGE ON SCHEMA kavex TO lodvar_login_check;
-- The whole table: the first row of a login is the first in the table's own order (ctid),
-- as the designed read finds it.
GRANT SELECT ON kavex.central_users TO lodvar_login_check;

-- The check itself. Arguments:
--   p_login: the login as typed;
--   p_key:   the password's key bytes as the client prepares them for bcrypt: the text
--            folded to Unicode NFKC, in UTF-8, with one zero byte at the end (no bytes at
--            all for an empty password).
-- The stored hash of the login's first row is read by the client's rules: the standard
-- form "$2<letter or nothing>$<cost>$<salt><hash>" and the form
-- "$bcrypt-sha256$<version>,<cost>$<salt>$<hash>", whose key is the Base64 SHA-256 of the
-- key bytes. The bcrypt of the key is computed with the found salt and cost, the hash
-- string is composed again from the stored version and cost and the computed hash, and the
-- whole string must equal the stored one (so a cost written "4" for "04", a salt whose
-- last character carries stray bits, or anything after the hash never verifies).
-- verdict, and what comes with it:
--   'accepted'         user_id and user_status of the row;
--   'wrong password'   nothing;
--   'unknown user'     nothing (no row for the login);
--   'unreadable hash'  nothing (empty, NULL or malformed hash string);
--   'bad cost'         cost: the stored cost, outside 4..31.
-- Trying logins costs what trying passwords costs: an unknown login is hashed too, at the
-- cost most of the stored hashes have.
-- pgcrypto's crypt() is given only settings made here, in the "$2a$" form: its "$2b$" and
-- "$2y$" fall back to DES without a word, and its "$2a$" differs from bcrypt as the client
-- computes it only for keys holding the byte FF, which UTF-8 never does.
DO $install$
DECLARE
    crypto name := (SELECT n.nspname FROM pg_extension e
                      JOIN pg_namespace n ON n.oid = e.extnamespace
                     WHERE e.extname = 'pgcrypto');
BEGIN
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO lodvar_login_check', crypto);
    EXECUTE format($create$
CREATE OR REPLACE FUNCTION kavex.fn_check_login(
    p_login text, p_key bytea,
    OUT verdict text, OUT user_id integer, OUT user_status integer, OUT cost integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    radix64 CONSTANT text := './ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
    upper_ascii CONSTANT text := 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
    lower_ascii CONSTANT text := 'abcdefghijklmnopqrstuvwxyz';
    key_bytes bytea := coalesce(p_key, ''::bytea);
    row_id integer;
    row_status integer;
    stored text;
    enhanced boolean;
    tokens text[];
    version text;
    cost_text text;
    salt text;
    hash_cost integer;
    key_text text;
    computed text;
    composed text;
BEGIN
    SELECT u.central_user_id, u.central_user_status, coalesce(u.central_password, '')
      INTO row_id, row_status, stored
      FROM kavex.central_users u
     WHERE u.central_login = p_login
     ORDER BY u.ctid
     LIMIT 1;
    IF NOT FOUND THEN
        SELECT coalesce(mode() WITHIN GROUP (ORDER BY k.c), 12) INTO hash_cost
          FROM kavex.central_users u
         CROSS JOIN LATERAL (
               SELECT (regexp_match(u.central_password,
                           '^\$(?:2[A-Za-z]?\$|bcrypt-sha256\$[^,]*,)([0-9]{1,2})\$'))[1]::integer
                      AS c) k
         WHERE k.c BETWEEN 4 AND 31;
        PERFORM %1$I.crypt(encode(sha256(key_bytes), 'base64'),
                           '$2a$' || lpad(hash_cost::text, 2, '0') || '$lodvarUnknownLoginSalt');
        verdict := 'unknown user';
        RETURN;
    END IF;

    -- The client's reading of a hash string, rule by rule.
    IF length(stored) < 27 THEN
        verdict := 'unreadable hash';
        RETURN;
    END IF;
    enhanced := translate(left(stored, 15), upper_ascii, lower_ascii) = '$bcrypt-sha256$';
    IF enhanced THEN
        -- version up to ",", cost up to "$", salt up to the next "$"
        tokens := regexp_match(substr(stored, 16), '^([^,]*)(?:,([^$]*)(?:\$([^$]*))?)?');
        version := tokens[1];
        cost_text := tokens[2];
        salt := tokens[3];
        IF translate(version, upper_ascii, lower_ascii) NOT IN ('2', '2a', '2y', '2b')
           OR length(salt) IS DISTINCT FROM 22 THEN
            verdict := 'unreadable hash';
            RETURN;
        END IF;
    ELSE
        -- "$" tokens: version, cost, then the salt and hash
        tokens := regexp_match(stored, '^\$([^$]*)(?:\$([^$]*)(?:\$([^$]*))?)?');
        version := tokens[1];
        cost_text := tokens[2];
        salt := left(tokens[3], 22);
        IF version IS NULL OR left(version, 1) <> '2' OR length(version) > 2
           OR (length(version) = 2 AND strpos(upper_ascii || lower_ascii, right(version, 1)) = 0)
           OR length(salt) IS DISTINCT FROM 22 THEN
            verdict := 'unreadable hash';
            RETURN;
        END IF;
    END IF;
    IF translate(salt, radix64, '') <> '' THEN
        verdict := 'unreadable hash';
        RETURN;
    END IF;
    -- Decimal digits that fit an integer; anything else reads as -1.
    hash_cost := CASE WHEN cost_text IS NULL OR cost_text !~ '^[0123456789]+$' THEN -1
                      WHEN cost_text::numeric > 2147483647 THEN -1
                      ELSE cost_text::integer END;
    IF hash_cost < 1 OR (enhanced AND hash_cost < 4) THEN
        verdict := 'unreadable hash';
        RETURN;
    END IF;
    IF hash_cost NOT BETWEEN 4 AND 31 THEN
        verdict := 'bad cost';
        cost := hash_cost;
        RETURN;
    END IF;

    IF enhanced THEN
        key_text := encode(sha256(key_bytes), 'base64');
    ELSE
        -- crypt() adds the final zero byte itself. A zero byte inside the key cannot be
        -- passed on: converting it raises.
        IF length(key_bytes) > 0 AND get_byte(key_bytes, length(key_bytes) - 1) = 0 THEN
            key_bytes := substr(key_bytes, 1, length(key_bytes) - 1);
        END IF;
        key_text := convert_from(key_bytes, 'UTF8');
    END IF;
    computed := %1$I.crypt(key_text, '$2a$' || lpad(hash_cost::text, 2, '0') || '$' || salt);
    IF left(computed, 4) <> '$2a$' OR length(computed) <> 60 THEN
        RAISE EXCEPTION 'pgcrypto''s crypt() did not compute a bcrypt hash';
    END IF;
    -- computed: "$2a$", the cost, "$", the salt (its stray bits cleared) and the hash
    IF enhanced THEN
        composed := '$bcrypt-sha256$' || version || ',' || hash_cost || '$' ||
                    substr(computed, 8, 22) || '$' || substr(computed, 30);
    ELSE
        composed := '$' || version || '$' || lpad(hash_cost::text, 2, '0') || '$' ||
                    substr(computed, 8);
    END IF;
    -- Digests compared, so that the time taken tells nothing about where the strings
    -- differ.
    IF sha256(convert_to(composed, 'UTF8')) = sha256(convert_to(stored, 'UTF8')) THEN
        verdict := 'accepted';
        user_id := row_id;
        user_status := row_status;
    ELSE
        verdict := 'wrong password';
    END IF;
END;
$fn$
$create$, crypto);
END;
$install$;

-- ALTER OWNER needs the new owner to be allowed to create in the schema, for that moment.
GRANT CREATE ON SCHEMA kavex TO lodvar_login_check;
ALTER FUNCTION kavex.fn_check_login(text, bytea) OWNER TO lodvar_login_check;
REVOKE CREATE ON SCHEMA kavex FROM lodvar_login_check;

REVOKE ALL ON FUNCTION kavex.fn_check_login(text, bytea) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION kavex.fn_check_login(text, bytea) TO lodvar_reader;
REVOKE SELECT ON kavex.central_users FROM lodvar_reader;

-- Grants made elsewhere are the site's own: name the logins that still read the hashes.
DO $$
DECLARE
    readers text;
BEGIN
    SELECT string_agg(quote_ident(r.rolname), ', ' ORDER BY r.rolname) INTO readers
      FROM pg_roles r
     WHERE r.rolcanlogin AND NOT r.rolsuper
       AND r.oid <> (SELECT relowner FROM pg_class WHERE oid = 'kavex.central_users'::regclass)
       AND has_column_privilege(r.oid, 'kavex.central_users'::regclass, 'central_password',
                                'SELECT');
    IF readers IS NOT NULL THEN
        RAISE WARNING 'These logins can still read kavex.central_users.central_password: %',
            readers;
    END IF;
END;
$$;

COMMIT;

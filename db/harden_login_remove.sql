-- Removes what harden_login.sql installed: the server-side password check goes, and
-- lodvar_reader reads kavex.central_users again, as clients without the check need. The
-- extension pgcrypto stays (other things may use it; DROP EXTENSION pgcrypto removes it).
-- Run it as a superuser.
SET client_min_messages = warning;

BEGIN;

DROP FUNCTION IF EXISTS kavex.fn_check_login(text, bytea);
GRANT SELECT ON kavex.central_users TO lodvar_reader;

-- The owner role is the cluster's: it goes only when no other database still uses it.
DO $$
BEGIN
    IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'lodvar_login_check') THEN
        DROP OWNED BY lodvar_login_check;
        BEGIN
            DROP ROLE lodvar_login_check;
        EXCEPTION WHEN dependent_objects_still_exist THEN
            RAISE WARNING 'lodvar_login_check is kept: another database of the cluster uses it';
        END;
    END IF;
END;
$$;

COMMIT;

-- Optional for sites: change tracking for the clients' live mode ("Автооновлення").
-- Load it after schema.sql, as the owner of the tables; loading it again is harmless,
-- and notify_remove.sql takes it out again. Clients without it still follow changes,
-- less precisely (db/README.md, "Change detection of the live mode").
--
-- 1. Notifications: one per statement (not per row, so a bulk load does not flood the
--    channel) on the channel lodvar_changes; a client that listens refreshes at once
--    instead of at its next poll, and coalesces what still arrives in a burst.
-- 2. A change log: each statement that writes commands or bearings adds one entry per
--    command it touched, with the command's date; one that writes workstations or
--    stations, or empties a table, adds one entry for the whole table. All entries of a
--    statement carry one new version number. A client asks only for the entries newer
--    than the last version it saw (an index range scan, whatever the history holds) and
--    re-reads only what they name.
--
-- Versions follow commit order: a writing transaction takes the advisory lock
-- (1280263254, 1) before it draws its first version and holds it until it ends, so a
-- transaction that began earlier but commits later can never hide behind a newer
-- version that a client has already seen. Writers of these four tables therefore
-- commit one at a time; keep their transactions short.
--
-- Entries older than the newest 100 000 versions are removed as new ones are drawn; a
-- client that has fallen further behind reads everything it shows once.

SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION lodvar.notify_changes() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('lodvar_changes', TG_TABLE_NAME);
    RETURN NULL;
END $$;

CREATE SEQUENCE IF NOT EXISTS lodvar.change_version AS bigint;

CREATE TABLE IF NOT EXISTS lodvar.change_log (
    version      bigint NOT NULL,
    table_name   text   NOT NULL,
    -- NULL: the whole table changed (workstations, stations, TRUNCATE).
    command_id   integer,
    -- The command's date; NULL when the command no longer exists.
    command_date date
);
CREATE INDEX IF NOT EXISTS change_log_version ON lodvar.change_log (version);

-- The next version, drawn under the writers' lock (held to the end of the transaction).
CREATE OR REPLACE FUNCTION lodvar.next_change_version() RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v bigint;
BEGIN
    PERFORM pg_advisory_xact_lock(1280263254, 1);
    v := nextval('lodvar.change_version');
    IF v % 1000 = 0 THEN
        DELETE FROM lodvar.change_log WHERE version <= v - 100000;
    END IF;
    RETURN v;
END $$;

-- Statement trigger of the four tables. Commands and bearings name the rows of the
-- statement old_rows (UPDATE, DELETE) and new_rows (INSERT, UPDATE).
CREATE OR REPLACE FUNCTION lodvar.log_changes() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    touched text;
    drawn bigint;
    ids integer[];
    dates date[];
BEGIN
    IF TG_OP = 'TRUNCATE' OR TG_TABLE_NAME NOT IN ('comset', 'lodset') THEN
        INSERT INTO lodvar.change_log (version, table_name)
        VALUES (lodvar.next_change_version(), TG_TABLE_NAME);
        RETURN NULL;
    END IF;
    touched := CASE TG_OP
        WHEN 'INSERT' THEN 'SELECT * FROM new_rows'
        WHEN 'DELETE' THEN 'SELECT * FROM old_rows'
        ELSE 'SELECT * FROM old_rows UNION ALL SELECT * FROM new_rows' END;
    IF TG_TABLE_NAME = 'comset' THEN
        -- A command moved to another day names both days.
        EXECUTE format('SELECT array_agg(id), array_agg(date) '
                       'FROM (SELECT DISTINCT id, date FROM (%s) r) d', touched)
            INTO ids, dates;
    ELSE
        EXECUTE format('SELECT array_agg(d.id), array_agg(c.date) '
                       'FROM (SELECT DISTINCT id_comset AS id FROM (%s) r) d '
                       'LEFT JOIN lodvar.comset c ON c.id = d.id', touched)
            INTO ids, dates;
    END IF;
    -- A statement that touched no row takes no version (and no lock).
    IF ids IS NULL THEN
        RETURN NULL;
    END IF;
    drawn := lodvar.next_change_version();
    INSERT INTO lodvar.change_log (version, table_name, command_id, command_date)
    SELECT drawn, TG_TABLE_NAME, t.id, t.date FROM unnest(ids, dates) AS t(id, date);
    RETURN NULL;
END $$;

-- The triggers of the four tables: a notification per statement, and the change log
-- (commands and bearings name the rows of their statements).
DO $$
DECLARE
    t record;
BEGIN
    FOR t IN
        SELECT tbl, tbl || '_notify' AS name, 'INSERT OR UPDATE OR DELETE OR TRUNCATE' AS events,
               '' AS rows, 'notify_changes' AS func
          FROM unnest(ARRAY['comset', 'lodset', 'arms', 'units']) AS tbl
        UNION ALL
        SELECT tbl, tbl || suffix, events, rows, 'log_changes'
          FROM unnest(ARRAY['comset', 'lodset']) AS tbl,
               (VALUES ('_log_insert', 'INSERT', 'REFERENCING NEW TABLE AS new_rows'),
                       ('_log_update', 'UPDATE',
                        'REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows'),
                       ('_log_delete', 'DELETE', 'REFERENCING OLD TABLE AS old_rows'),
                       ('_log_truncate', 'TRUNCATE', '')) AS v (suffix, events, rows)
        UNION ALL
        SELECT tbl, tbl || '_log', 'INSERT OR UPDATE OR DELETE OR TRUNCATE', '', 'log_changes'
          FROM unnest(ARRAY['arms', 'units']) AS tbl
    LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS %I ON lodvar.%I', t.name, t.tbl);
        EXECUTE format('CREATE TRIGGER %I AFTER %s ON lodvar.%I %s '
                       'FOR EACH STATEMENT EXECUTE FUNCTION lodvar.%I()',
                       t.name, t.events, t.tbl, t.rows, t.func);
    END LOOP;
END $$;

REVOKE ALL ON FUNCTION lodvar.next_change_version() FROM PUBLIC;
REVOKE ALL ON FUNCTION lodvar.log_changes() FROM PUBLIC;
GRANT SELECT ON lodvar.change_log TO lodvar_reader;

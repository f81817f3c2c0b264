-- Removes what notify.sql installed: the notifications, the change log and their
-- triggers (dropped with the trigger functions). Clients in live mode then detect
-- changes without them (db/README.md).
SET client_min_messages = warning;
DROP FUNCTION IF EXISTS lodvar.notify_changes() CASCADE;
DROP FUNCTION IF EXISTS lodvar.log_changes() CASCADE;
DROP FUNCTION IF EXISTS lodvar.next_change_version();
DROP TABLE IF EXISTS lodvar.change_log;
DROP SEQUENCE IF EXISTS lodvar.change_version;

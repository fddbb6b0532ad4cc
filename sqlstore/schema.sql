CREATE TABLE "AccessEntries" (
    "SID" varchar(255) NOT NULL,
    "isAdmin" boolean NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "AccessEntryMeasures" (
    "MeasureID" integer NOT NULL,
    "SID" varchar(255) NOT NULL,
    "RowOrder" integer NULL,
    "EntryRowOrder" integer NULL
)
go
CREATE TABLE "AlarmList" (
    "AlarmListID" integer GENERATED ALWAYS AS IDENTITY (START WITH 1 INCREMENT BY 1) NOT NULL,
    "RiseTime" timestamp NULL,
    "ReleaseTime" timestamp NULL,
    "DeviceID" integer NULL,
    "MeasureID" integer NULL,
    "ControlValueID" integer NULL,
    "Comparer" integer NULL,
    "BorderValue" double precision NULL,
    "AlarmID" integer NULL,
    "Value" double precision NULL,
    "DeviceCaption" varchar(255) NULL,
    "MeasureCaption" varchar(255) NULL,
    "AlarmName" varchar(255) NULL,
    "ReleaseComparer" integer NULL,
    "ReleaseBorderValue" double precision NULL,
    "ReleaseAlarmID" integer NULL,
    "ReleaseValue" double precision NULL,
    "ReleaseAlarmName" varchar(255) NULL,
    "AlarmType" integer NULL,
    "RiseNumber" integer NULL
)
go
CREATE INDEX "AlarmList_RaiseKey" ON "AlarmList" ("RiseTime", "DeviceID", "MeasureID", "ControlValueID")
go
CREATE TABLE "Alarms" (
    "AlarmID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "LiveTime" integer NULL,
    "SendMail" boolean NULL,
    "MailSubject" varchar(255) NULL,
    "MailText" text NULL,
    "SendSMS" boolean NULL,
    "SmsText" text NULL,
    "SendICQ" boolean NULL,
    "IcqText" text NULL,
    "PlaySound" boolean NULL,
    "SoundFile" varchar(255) NULL,
    "ExecuteShell" boolean NULL,
    "ExecuteString" varchar(255) NULL,
    "MailTo" text NULL,
    "SmsTo" text NULL,
    "IcqTo" text NULL,
    "Deleted" boolean NULL,
    "SendVoiceCall" boolean NULL,
    "VoiceCallTo" text NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "Config" (
    "Mail_Address" varchar(255) NULL,
    "Mail_Server" varchar(255) NULL,
    "Mail_Server_Port" integer NULL,
    "Mail_Server_Authorization" boolean NULL,
    "Mail_Server_User_Name" varchar(255) NULL,
    "Mail_Server_Password" text NULL,
    "Icq_Number" varchar(20) NULL,
    "Icq_Password" text NULL,
    "Icq_Proxy_Useage" boolean NULL,
    "Icq_Proxy_Type" integer NULL,
    "Icq_Proxy_Address" varchar(255) NULL,
    "Icq_Proxy_Port" integer NULL,
    "Icq_Proxy_Authorization" boolean NULL,
    "Icq_Proxy_Username" varchar(255) NULL,
    "Icq_Proxy_Password" text NULL,
    "Modem_Port" integer NULL,
    "Modem_Use_Pin" boolean NULL,
    "Modem_Pin" text NULL,
    "Sequencer" integer NULL,
    "StopragePeriod" integer NULL,
    "Mail_Server_SSL" boolean NULL,
    "Modem_Speed" integer NULL,
    "Delete_Obsolete_Files" integer NULL,
    "Obsolete_Files_Folder" varchar(255) NULL,
    "ConfigRowID" integer GENERATED ALWAYS AS IDENTITY NOT NULL
)
go
CREATE TABLE "ControlValues" (
    "ControlValueID" integer NOT NULL,
    "ControlValue" bytea NULL,
    "ReleaseValue" bytea NULL,
    "Comparer" integer NULL,
    "ReleaseComparer" integer NULL,
    "ReleaseAlarmID" integer NULL,
    "AlarmID" integer NULL,
    "MeasureTypeID" integer NULL,
    "Deleted" boolean NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "Devices" (
    "DeviceID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "ReadPeriod" integer NULL,
    "DeviceAddress" varchar(255) NULL,
    "DeviceCommunity" text NULL,
    "DeviceTypeID" integer NULL,
    "Deleted" boolean NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "DeviceTypeMeasures" (
    "MeasureID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "ParentItemID" integer NULL,
    "Multyplexor" double precision NULL,
    "MeasureTypeID" integer NOT NULL,
    "DeviceTypeID" integer NOT NULL,
    "MeasureClassID" integer NULL,
    "OID" varchar(255) NULL,
    "Adder" double precision NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "DeviceTypes" (
    "DeviceTypeID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "VendorName" varchar(255) NULL,
    "SysOid" varchar(255) NULL,
    "Type_Def_Function" integer NULL,
    "IdentificationValues" bytea NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "MeasureArrayItems" (
    "MeasureArrayItemID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "MeasureTypeID" integer NOT NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "MeasureControlValues" (
    "MeasureControlValueID" integer NOT NULL,
    "MeasureID" integer NOT NULL,
    "ControlValueID" integer NOT NULL,
    "Enable" boolean NULL,
    "ReleaseEnable" boolean NULL,
    "Deleted" boolean NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "CheckState" bytea NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "Measures" (
    "MeasureID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "ParentItemID" integer NULL,
    "Multyplexor" double precision NULL,
    "isActive" integer NULL,
    "isReadeble" integer NULL,
    "isVisable" integer NULL,
    "upToMeasureID" integer NULL,
    "DeviceID" integer NULL,
    "MeasureTypeID" integer NULL,
    "Deleted" boolean NULL,
    "MeasureClassID" integer NULL,
    "OID" varchar(255) NULL,
    "Adder" double precision NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "MeasureTypes" (
    "MeasureTypeID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "MeasureName" varchar(255) NULL,
    "CalcMeasureTypeID" integer NULL,
    "VolumeMeasureTypeID" integer NULL,
    "SpeedMeasureTypeID" integer NULL,
    "MeasureTypeClassID" integer NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "DeviceTypeTraps" (
    "DeviceTypeTrapID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "ParentItemID" integer NULL,
    "DeviceTypeID" integer NOT NULL,
    "isGeneric" integer NULL,
    "Generic" integer NULL,
    "isSpecific" integer NULL,
    "Specific" integer NULL,
    "TrapClassID" integer NULL,
    "OID" varchar(255) NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "DeviceTypeTrapValues" (
    "DeviceTypeTrapValueID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "ParentItemID" integer NULL,
    "DeviceTypeTrapID" integer NOT NULL,
    "CheckFilterPdcedureNo" integer NOT NULL,
    "ToStringProcedureNo" integer NOT NULL,
    "OID" varchar(255) NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "Traps" (
    "TrapID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "ParentItemID" integer NULL,
    "DeviceID" integer NOT NULL,
    "isGeneric" integer NULL,
    "Generic" integer NULL,
    "isSpecific" integer NULL,
    "Specific" integer NULL,
    "TrapClassID" integer NULL,
    "isActive" integer NULL,
    "AlarmID" integer NULL,
    "OID" varchar(255) NULL,
    "RowOrder" integer NULL
)
go
CREATE TABLE "TrapValues" (
    "TrapValueID" integer NOT NULL,
    "Name" varchar(255) NULL,
    "IconID" integer NULL,
    "ParentItemID" integer NULL,
    "TrapID" integer NOT NULL,
    "CheckFilterPdcedureNo" integer NOT NULL,
    "ToStringProcedureNo" integer NOT NULL,
    "OID" varchar(255) NULL,
    "Filters" bytea NULL,
    "RowOrder" integer NULL
)
go
DROP FUNCTION IF EXISTS "GetDateTable"(timestamp, timestamp, integer)
go
CREATE FUNCTION "GetDateTable"(start_time timestamp, stop_time timestamp, period_in_seconds integer)
RETURNS TABLE ("startTime" timestamp, "stopTime" timestamp)
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
    step_start timestamp := start_time;
BEGIN
    IF period_in_seconds IS NULL OR period_in_seconds < 1 THEN
        RETURN;
    END IF;
    WHILE step_start < stop_time LOOP
        "startTime" := step_start;
        "stopTime" := step_start + make_interval(secs => period_in_seconds);
        RETURN NEXT;
        step_start := "stopTime";
    END LOOP;
END
$$
go
/* Text after the last go line is not run, so this note stands here rather than in a batch.
   The objects of the PostgreSQL storage, run by dllfCreateDatabaseObjects as the service's
   own role, which then owns them. A line that holds only the word go (any case) ends a
   batch; the lines of a batch are joined with blanks, so no batch may hold a line comment.
   Names are quoted: the system spells them in mixed case.
   Beside the columns the system has always had, the item tables carry RowOrder (the list
   order, read back with ORDER BY) and the columns that keep what the configuration file
   keeps too, so a save and a load give back what was saved. AlarmList carries RiseNumber,
   which tells alarms of one source raised within one second apart (0 for the first; the
   writer adds the column to a table made before it existed). */

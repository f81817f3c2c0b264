/*
 * Builds the session's database connection and its six queries and four data sources. The
 * constructor makes each component as a named child, points every query at the one connection
 * `cnn`, and gives each query its statement, parameters, declared columns and key fields. It then
 * binds each data source to its query. Both bearing queries are details of srcCommands, linked
 * through the command's "_id". The destructor undoes those links and bindings before Qt deletes
 * the children.
 */
#include "data/uDMQueries.h"

#include "LodvarSiteConfig.h"
#include "data/uDMFields.h"

namespace {

// Parents the new component to owner, so Qt deletes it with owner; the objectName is what lets it
// be found by name.
template <class T>
T* Make(QObject* owner, const char* name) {
    T* component = new T(owner);
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

using namespace DMFields;

void SetUpUsers(TDbQuery& q) {
    q.SetSQL(
        {QStringLiteral("select * FROM kavex.central_users  WHERE central_login = :Login ; ")});
    q.DeclareParam(DMParams::Login, TParamType::String);
    using namespace Users;
    // Declares all nineteen user columns in the header's order, each marked read-only through
    // TColumn::Def.
    q.DeclareFields({UserId.Def(), Surname.Def(), MiddleName.Def(), Unit.Def(), Phone.Def(),
                     Name.Def(), Login.Def(), Password.Def(), CreatorUserId.Def(),
                     CreatorName.Def(), CreateDate.Def(), UpdateDate.Def(), UpdateUserId.Def(),
                     UpdaterName.Def(), UserUuid.Def(), UpdaterUuid.Def(), CreatorUserUuid.Def(),
                     UnitUuid.Def(), UserStatus.Def()});
}

void SetUpCommands(TDbQuery& q) {
    q.SetSQL({QStringLiteral("SELECT * FROM "), QStringLiteral("lodvar.tbl_fn_get_commands ("),
              QStringLiteral("p_DateBegin => :DateBegin"),
              QStringLiteral(",p_DateEnd  => :DateEnd"),
              QStringLiteral(",p_CommandsQueryMode => :CommandsQueryMode"), QStringLiteral(");"),
              QString()});
    q.DeclareParam(DMParams::DateBegin, TParamType::DateTime);
    q.DeclareParam(DMParams::DateEnd, TParamType::DateTime);
    q.DeclareParam(DMParams::CommandsQueryMode, TParamType::Integer);
    using namespace Commands;
    // Id ("_id") is this query's key and also the master field that both bearing queries follow.
    q.SetKeyFields(Id.FieldName());
    q.DeclareFields({LodvarCount.Def(), Id.Def(), ArmId.Def(), Date.Def(), Time.Def(),
                     DayNumber.Def(), ArmName.Def(), Frequency.Def(), Note.Def(), Address.Def(),
                     CommandUuid.Def(), CreateDate.Def()});
}

void SetUpIntersections(TDbQuery& q) {
    q.SetSQL({QStringLiteral("SELECT * FROM "), QStringLiteral("lodvar.tbl_fn_get_intersections "),
              QStringLiteral("\t( "), QStringLiteral("\t  p_command_id => :command_id"),
              QStringLiteral("\t) ; "), QString()});
    // The parameter name "command_id" is the one the statement text uses as ":command_id".
    q.DeclareParam(DMParams::CommandId, TParamType::Integer);
    using namespace Intersections;
    q.DeclareFields(
        {Uuid.Def(),           Latitude.Def(),      Longitude.Def(),      Unit1Uuid.Def(),
         Unit2Uuid.Def(),      Lodvar1Uuid.Def(),   Lodvar1Id.Def(),      Lodvar1.Def(),
         Lodvar2Uuid.Def(),    Lodvar2Id.Def(),     Lodvar2.Def(),        CommandUuid.Def(),
         CommandId.Def(),      Arm1Uuid.Def(),      Arm1Id.Def(),         Arm2Uuid.Def(),
         Arm2Id.Def(),         Arm1Name.Def(),      Arm2Name.Def(),       Lodvar1Note.Def(),
         Lodvar2Note.Def(),    CreateDate.Def(),    Coords.Def(),         Unit1Latitude.Def(),
         Unit1Longitude.Def(), Unit2Latitude.Def(), Unit2Longitude.Def(), Unit1Name.Def(),
         Unit2Name.Def()});
}

// Columns 1 to 10 of the bearings; the bearings of one command add four more.
std::vector<TFieldDef> LodvarFields() {
    using namespace Lodvars;
    // These ten columns are shared by qLodvars and qLodvarsByCommand, so the two queries declare
    // them identically.
    return {Id.Def(),        CommandId.Def(),  Date.Def(),
            Time.Def(),      ArmName.Def(),    Bearing.Def(),
            Note.Def(),      LodvarUuid.Def(), IntersectionUuid.Def(),
            CreateDate.Def()};
}

// Bearings follow the commands' current row: their command's id equals its "_id".
void LinkToCommands(TDbQuery& q, TDataSource* master) {
    // The name "_id" is the same text as Commands::Id's field name, the master field below.
    q.DeclareParam(DMParams::MasterId, TParamType::Unknown);
    q.SetKeyFields(Lodvars::Id.FieldName());
    q.SetMasterFields(Commands::Id.FieldName());
    // Master and detail fields pair up: a bearing belongs to the current command when its
    // "id_comset" equals the command's "_id".
    q.SetDetailFields(Lodvars::CommandId.FieldName());
    q.SetMasterSource(master);
}

void SetUpLodvarsByCommand(TDbQuery& q, TDataSource* master) {
    q.SetSQL({QStringLiteral("SELECT *"),
              QStringLiteral("FROM lodvar.tbl_fn_get_lodvars_by_command (:command_id) ;")});
    q.DeclareParam(DMParams::CommandId, TParamType::Integer);
    // Fourteen columns in all: the shared ten, then the two intersection counts and the station's
    // latitude and longitude, appended in that order.
    std::vector<TFieldDef> fields = LodvarFields();
    for (const TFieldDef& more :
         {Lodvars::IntersectionCount1.Def(), Lodvars::IntersectionCount2.Def(),
          Lodvars::UnitLatitude.Def(), Lodvars::UnitLongitude.Def()})
        fields.push_back(more);
    q.DeclareFields(fields);
    LinkToCommands(q, master);
}

void SetUpUnits(TDbQuery& q) {
    // Takes no parameters; the function returns every station.
    q.SetSQL({QStringLiteral("SELECT * FROM lodvar.tbl_fn_get_units () ; ")});
    using namespace Units;
    q.DeclareFields({Uuid.Def(), Name.Def(), Description.Def(), Latitude.Def(), Longitude.Def()});
}

void SetUpLodvars(TDbQuery& q, TDataSource* master) {
    // Picks the bearings whose command's "date" lies between DateBegin and DateEnd. BETWEEN
    // includes both ends.
    q.SetSQL({QStringLiteral("SELECT "), QStringLiteral("\t *"),
              QStringLiteral("FROM lodvar.lodset p"), QStringLiteral("WHERE p.id_comset IN ("),
              QStringLiteral(
                  "\tSELECT id FROM lodvar.comset WHERE date BETWEEN :DateBegin AND :DateEnd"),
              QStringLiteral("\t)"), QStringLiteral("--OR TRUE"), QStringLiteral(";")});
    q.DeclareParam(DMParams::DateBegin, TParamType::Date);
    q.DeclareParam(DMParams::DateEnd, TParamType::Unknown);
    q.DeclareFields(LodvarFields());
    LinkToCommands(q, master);
}

} // namespace

TDMQueries::TDMQueries(QObject* parent)
    : QObject(parent), cnn(Make<TDbConnection>(this, "cnn")),
      qUsers(Make<TDbQuery>(this, "qUsers")), qCommands(Make<TDbQuery>(this, "qCommands")),
      qIntersections(Make<TDbQuery>(this, "qIntersections")),
      qLodvarsByCommand(Make<TDbQuery>(this, "qLodvarsByCommand")),
      qUnits(Make<TDbQuery>(this, "qUnits")), qLodvars(Make<TDbQuery>(this, "qLodvars")),
      srcCommands(Make<TDataSource>(this, "srcCommands")),
      srcIntersections(Make<TDataSource>(this, "srcIntersections")),
      srcLodvarsByCommand(Make<TDataSource>(this, "srcLodvarsByCommand")),
      srcLodvars(Make<TDataSource>(this, "srcLodvars")) {
    // Only stored settings are set here; nothing connects until the owner calls
    // SetConnected(true).
    cnn->SetServer(QString::fromUtf8(SiteConfig::DbHost));
    cnn->SetPortNumber(SiteConfig::DbPort);
    cnn->SetDatabase(QStringLiteral("lodvar"));
    cnn->SetUsername(QStringLiteral("lodvar"));
    cnn->SetPassword(QString::fromUtf8(SiteConfig::DbPassword));

    // Every query reads through the same `cnn`, so all six share one server session.
    for (TDbQuery* q : Queries())
        q->SetConnection(cnn);
    SetUpUsers(*qUsers);
    SetUpCommands(*qCommands);
    SetUpIntersections(*qIntersections);
    // srcCommands is handed to both detail queries here, before it is bound to qCommands below.
    SetUpLodvarsByCommand(*qLodvarsByCommand, srcCommands);
    SetUpUnits(*qUnits);
    SetUpLodvars(*qLodvars, srcCommands);

    // Each of the four sources is bound to its own query. qUsers and qUnits get none and are read
    // directly.
    srcCommands->SetDataSet(qCommands);
    srcIntersections->SetDataSet(qIntersections);
    srcLodvarsByCommand->SetDataSet(qLodvarsByCommand);
    srcLodvars->SetDataSet(qLodvars);
}

// This body runs before QObject deletes the children. Clearing master sources and datasets first
// means no query or source still points at a sibling while the siblings are being destroyed.
TDMQueries::~TDMQueries() {
    // Unlink first, so that no notification reaches a sibling that is already gone.
    for (TDbQuery* q : Queries())
        q->SetMasterSource(nullptr);
    for (TDataSource* source : {srcCommands, srcIntersections, srcLodvarsByCommand, srcLodvars})
        source->SetDataSet(nullptr);
}

QList<TDbQuery*> TDMQueries::Queries() const {
    // The order matches the members' declaration. Both the constructor's connection loop and the
    // destructor's unlinking loop walk this list.
    return {qUsers, qCommands, qIntersections, qLodvarsByCommand, qUnits, qLodvars};
}

/*
 * Turns the rows a statement returns into an in-memory dataset with a current row, typed field
 * readers and a master-detail filter. A TDbQuery rewrites its named-parameter SQL to positional
 * form and packs it, with the parameter values, the declared fields and a generation number, into
 * a TDbFetchRequest. Run, or RunAll for several requests in one round trip, executes the request,
 * and Take checks the columns into a TDbFetched. Install, Adopt or MergeRows then put the rows in
 * place. The generation rises on every change of SQL, fields or rows and on Close, so rows fetched
 * before such a change come back Stale instead of being installed. BeginChange and EndChange
 * bracket every change of rows with AboutToChange and DataSetChanged, which are held back while
 * controls are disabled.
 */
#include "data/uDbQuery.h"

#include "data/uDataSource.h"
#include "data/uSqlParams.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Splits a ';'-separated list into trimmed names and skips blank ones, so "a; ;b;" gives ["a",
// "b"].
QStringList SplitFields(const QString& list) {
    QStringList names;
    for (const QString& name : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            names.append(name.trimmed());
    return names;
}

// Puts the raw text in single quotes for the conversion error messages below.
QString Quoted(std::string_view text) {
    return QLatin1Char('\'') + QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) +
           QLatin1Char('\'');
}

// Index of the result column with this name: the exact spelling first, then ignoring case.
int ResultColumn(const PGresult* result, const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    const int count = PQnfields(result);
    for (int i = 0; i < count; ++i)
        if (utf8 == PQfname(result, i))
            return i;
    // The exact pass runs first, so a request for "id" finds a column named "id" even when a
    // column "ID" comes earlier.
    for (int i = 0; i < count; ++i)
        if (QString::fromUtf8(PQfname(result, i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Prefixes the message with the query's name when it has one, for example "Orders: no connection".
[[noreturn]] void FailFor(const QString& queryName, const QString& text) {
    throw EDatabaseError(queryName.isEmpty() ? text : queryName + QStringLiteral(": ") + text);
}

// The result columns that become the rows' columns, in their order, with their defs.
std::vector<int> MapColumns(const TDbFetchRequest& request, const PGresult* result,
                            std::vector<TFieldDef>& fields) {
    std::vector<int> columns;
    // Without declared fields, every result column becomes a field, in result order, and its class
    // is taken from the server type.
    if (request.DeclaredFields.empty()) {
        const int count = PQnfields(result);
        for (int i = 0; i < count; ++i) {
            columns.push_back(i);
            fields.push_back({QString::fromUtf8(PQfname(result, i)),
                              FieldClassOfType(PQftype(result, i)), false, true});
        }
        return columns;
    }
    // With declared fields, each one must exist in the result and fit its type. Result columns
    // that were not declared are left out, and the rows' columns follow the declared order, not
    // the result's.
    for (const TFieldDef& def : request.DeclaredFields) {
        const int column = ResultColumn(result, def.Name);
        if (column < 0)
            FailFor(request.QueryName,
                    QCoreApplication::translate("TDbQuery", "the result has no column \"%1\"")
                        .arg(def.Name));
        const Oid type = PQftype(result, column);
        if (!TypeFitsClass(type, def.Class))
            FailFor(
                request.QueryName,
                QCoreApplication::translate("TDbQuery", "column \"%1\" is of type %2, expected %3")
                    .arg(def.Name, ServerTypeName(type), FieldClassName(def.Class)));
        columns.push_back(column);
    }
    // The fields are replaced by the declared defs, so names keep their declared spelling even
    // when the server spells them differently.
    fields = request.DeclaredFields;
    return columns;
}

// Index of the field of this name, ignoring case; -1 when there is none.
int FieldIndex(const std::vector<TFieldDef>& fields, const QString& name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QByteArray KeyOf(const TDbRowSet& rows, int row, int column) {
    if (rows.IsNull(row, column))
        return {};
    const std::string_view value = rows.Value(row, column);
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

// ---- TDbFetchRequest

TDbFetched TDbFetchRequest::Run(TDbConnection& connection) const {
    // The values follow FStatementParams, so $n gets the n-th name used. Execute raises on
    // failure, so Take sees only successful results.
    return Take(connection.Execute(Statement, Values).get());
}

TDbFetched TDbFetchRequest::Take(const PGresult* result) const {
    // A statement that succeeds without returning rows (PGRES_COMMAND_OK) is refused here with the
    // query's name; RunAll relies on this.
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
        FailFor(QueryName,
                QCoreApplication::translate("TDbQuery", "the statement returns no rows"));
    TDbFetched fetched;
    // The query's generation at request time travels with the rows, so Adopt and MergeRows can
    // reject them if the query changed in the meantime.
    fetched.Generation = Generation;
    const std::vector<int> columns = MapColumns(*this, result, fetched.Fields);
    // RequiredColumns holds the detail fields only when a master source is set. Each must be one
    // of the fields (case ignored), or the fetch fails before any rows are taken.
    for (const QString& name : RequiredColumns)
        if (FieldIndex(fetched.Fields, name) < 0)
            FailFor(QueryName,
                    QCoreApplication::translate(
                        "TDbQuery", "the detail field \"%1\" is not a column of the result")
                        .arg(name));
    fetched.Rows = TDbRowSet(result, columns);
    return fetched;
}

// All statements go out in one ExecuteAll round trip, and then each result is converted on its
// own. A refused statement or a column mismatch puts its message into that outcome's Error and
// leaves the other outcomes untouched. Only a connection failure, raised by ExecuteAll, leaves
// this function.
std::vector<TDbFetchOutcome> RunAll(const std::vector<TDbFetchRequest>& requests,
                                    TDbConnection& connection) {
    std::vector<TDbStatement> statements;
    statements.reserve(requests.size());
    for (const TDbFetchRequest& request : requests)
        statements.push_back({request.Statement, request.Values});
    const std::vector<TPgResult> results = connection.ExecuteAll(statements);
    std::vector<TDbFetchOutcome> outcomes(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        const PGresult* const result = results[i].get();
        // A missing result is treated as a fatal error, so PgResultError supplies the message.
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        try {
            // PGRES_COMMAND_OK is let through so that Take reports "returns no rows" with the
            // query's name.
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
                throw EDatabaseError(PgResultError(result, connection.Handle()));
            outcomes[i].Rows = requests[i].Take(result);
        } catch (const EDatabaseError& e) {
            outcomes[i].Error = e.Message();
        }
    }
    return outcomes;
}

// ---- TDbParam

void TDbParam::AsString(const QString& value) {
    // libpq sends text parameters as zero-terminated strings, so an embedded NUL would silently
    // cut the value short.
    if (value.contains(QChar(0)))
        throw EConvertError(
            QCoreApplication::translate(
                "TDbQuery", "Parameter '%1': a text value cannot hold the character NUL")
                .arg(FName));
    FValue = value.toUtf8();
}

void TDbParam::AsInteger(qint64 value) {
    // The integer is sent as decimal text, and the server converts it to the parameter's type.
    FValue = QByteArray::number(value);
}

void TDbParam::AsDateTime(const QDateTime& value) {
    if (!value.isValid())
        throw EConvertError(
            QCoreApplication::translate("TDbQuery", "Parameter '%1': invalid date-time value")
                .arg(FName));
    // A Date parameter gets only the date part; every other type gets date and time to
    // milliseconds, written in the value's own time spec with no zone offset.
    FValue =
        value
            .toString(FDataType == TParamType::Date ? QStringLiteral("yyyy-MM-dd")
                                                    : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            .toUtf8();
}

void TDbParam::AsDate(const QDate& value) {
    if (!value.isValid())
        throw EConvertError(
            QCoreApplication::translate("TDbQuery", "Parameter '%1': invalid date value")
                .arg(FName));
    FValue = value.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
}

QString TDbParam::AsString() const {
    // A NULL parameter (no value) reads as a null QString.
    return FValue ? QString::fromUtf8(*FValue) : QString();
}

// ---- TDbField

bool TDbField::IsNull() const {
    // When there is no current row (an empty or fully filtered dataset), the field reads as NULL,
    // so the accessors return defaults instead of failing. A closed query raises through
    // CheckActive.
    FQuery->CheckActive();
    const int row = FQuery->RecNo();
    return row < 0 || FQuery->IsNull(row, FIndex);
}

std::string_view TDbField::AsUtf8() const {
    FQuery->CheckActive();
    const int row = FQuery->RecNo();
    return row < 0 || FQuery->IsNull(row, FIndex) ? std::string_view() : FQuery->Value(row, FIndex);
}

QString TDbField::AsString() const {
    return IsNull() ? QString() : ValueToString(FDef.Class, AsUtf8());
}

qint64 TDbField::AsLargeInt() const {
    // NULL reads as 0, just like a stored zero; only IsNull tells the two apart.
    if (IsNull())
        return 0;
    const std::string_view text = AsUtf8();
    if (const auto value = TextToInt64(text))
        return *value;
    // A Float field with integer use is rounded half away from zero, so "2.5" gives 3 and "-2.5"
    // gives -3. Magnitudes of 9.2e18 and above, NaN and infinity stay within int64 only by being
    // refused, and they raise.
    if (FDef.Class == TFieldClass::Float) {
        const auto value = TextToDouble(text);
        if (value && std::isfinite(*value) && std::fabs(*value) < 9.2e18)
            return std::llround(*value);
    }
    throw EConvertError(QCoreApplication::translate("TDbQuery", "%1 is not a valid integer value")
                            .arg(Quoted(text)));
}

int TDbField::AsInteger() const {
    // The value is checked against the int range, so for example 3000000000 raises instead of
    // wrapping.
    const qint64 value = AsLargeInt();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw EConvertError(QCoreApplication::translate(
                                "TDbQuery", "%1 is out of the range of a 32-bit integer (field %2)")
                                .arg(value)
                                .arg(FDef.Name));
    return static_cast<int>(value);
}

double TDbField::AsFloat() const {
    if (IsNull())
        return 0;
    const std::string_view text = AsUtf8();
    if (const auto value = TextToDouble(text))
        return *value;
    throw EConvertError(
        QCoreApplication::translate("TDbQuery", "%1 is not a valid floating point value")
            .arg(Quoted(text)));
}

QDateTime TDbField::AsDateTime() const {
    if (IsNull())
        return {};
    const std::string_view text = AsUtf8();
    if (FDef.Class == TFieldClass::Time) {
        // A time of day alone stands on the zero day of the date-time scale.
        if (const auto time = TextToTime(text))
            return QDateTime(QDate(1899, 12, 30), *time, Qt::UTC);
    } else if (const auto value = TextToDateTime(text)) {
        return *value;
    }
    throw EConvertError(QCoreApplication::translate("TDbQuery", "%1 is not a valid date and time")
                            .arg(Quoted(text)));
}

// Both AsDate and AsTime derive from AsDateTime, so a Time field's AsDate is the zero day, and
// NULL gives an invalid date or time.
QDate TDbField::AsDate() const {
    return AsDateTime().date();
}

QTime TDbField::AsTime() const {
    return AsDateTime().time();
}

QVariant TDbField::AsVariant() const {
    // NULL becomes an invalid QVariant; any other value is converted by the field's class.
    return IsNull() ? QVariant() : ValueToVariant(FDef.Class, AsUtf8());
}

// ---- TDbQuery

TDbQuery::TDbQuery(QObject* parent) : QObject(parent) {}

TDbQuery::~TDbQuery() = default;

// The query's objectName serves as its name in error messages.
void TDbQuery::Fail(const QString& text) const {
    FailFor(objectName(), text);
}

void TDbQuery::CheckActive() const {
    if (!FActive)
        Fail(QCoreApplication::translate("TDbQuery",
                                         "Cannot perform this operation on a closed dataset"));
}

// The query closes first, and the generation rises, so a fetch built from the old text is Stale.
// The parser returns positional text together with the parameter names in order of use.
void TDbQuery::SetSQL(const QStringList& lines) {
    if (FActive)
        Close();
    ++FGeneration;
    FSQL = lines;
    TParsedSql parsed = ParseNamedParams(SQLText());
    FStatement = std::move(parsed.Text);
    FStatementParams = std::move(parsed.Names);

    std::vector<std::unique_ptr<TDbParam>> params;
    // Builds the new parameter list. A name already taken (case ignored) is skipped. An existing
    // parameter of that name is moved over with its value and type; otherwise a new Unknown one is
    // made. Parameters used by the SQL come first, then declared ones, so a declared parameter
    // survives even when the SQL does not use it, while every other old parameter is dropped.
    auto take = [&](const QString& name) {
        for (auto& param : params)
            if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
                return;
        for (auto& param : FParams)
            if (param && param->Name().compare(name, Qt::CaseInsensitive) == 0) {
                params.push_back(std::move(param));
                return;
            }
        params.push_back(std::make_unique<TDbParam>(name, TParamType::Unknown));
    };
    for (const QString& name : FStatementParams)
        take(name);
    for (const QString& name : FDeclaredParams)
        take(name);
    FParams = std::move(params);
}

// Sets the type of an existing parameter or adds one. The name is remembered so that later SetSQL
// calls keep the parameter; repeated declarations are harmless because take skips names it already
// has.
void TDbQuery::DeclareParam(const QString& name, TParamType type) {
    if (TDbParam* param = FindParam(name)) {
        param->SetDataType(type);
    } else {
        FParams.push_back(std::make_unique<TDbParam>(name, type));
    }
    FDeclaredParams.push_back(name);
}

const TDbParam* TDbQuery::FindParam(const QString& name) const {
    for (const auto& param : FParams)
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    return nullptr;
}

TDbParam* TDbQuery::FindParam(const QString& name) {
    // The non-const overload reuses the const lookup, so both search alike.
    return const_cast<TDbParam*>(std::as_const(*this).FindParam(name));
}

TDbParam& TDbQuery::ParamByName(const QString& name) {
    if (TDbParam* param = FindParam(name))
        return *param;
    Fail(QCoreApplication::translate("TDbQuery", "Parameter '%1' not found").arg(name));
}

// Fixes the field list: the query closes, the generation rises, and the field objects are built at
// once, so FieldByName works before Open. Install keeps these objects instead of rebuilding them.
void TDbQuery::DeclareFields(const std::vector<TFieldDef>& fields) {
    if (FActive)
        Close();
    ++FGeneration;
    FDeclaredFields = fields;
    FFields.clear();
    for (size_t i = 0; i < fields.size(); ++i)
        FFields.push_back(std::make_unique<TDbField>(*this, fields[i], static_cast<int>(i)));
}

const TDbField* TDbQuery::FindField(const QString& name) const noexcept {
    for (const auto& field : FFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

const TDbField& TDbQuery::FieldByName(const QString& name) const {
    if (const TDbField* field = FindField(name))
        return *field;
    Fail(QCoreApplication::translate("TDbQuery", "Field '%1' not found").arg(name));
}

// Drops the link to the previous source, follows the new one's DataChanged, and filters again at
// once; MasterChanged does nothing while the query is closed.
void TDbQuery::SetMasterSource(TDataSource* source) {
    if (FMasterLink)
        disconnect(FMasterLink);
    FMasterSource = source;
    if (source != nullptr)
        FMasterLink = connect(source, &TDataSource::DataChanged, this, &TDbQuery::MasterChanged);
    MasterChanged();
}

// Builds a self-contained snapshot that holds no reference to the query, so it can be run apart
// from the query (RunAll) and handed back through Adopt or MergeRows. A name with no parameter
// gets NULL.
TDbFetchRequest TDbQuery::FetchRequest() const {
    TDbFetchRequest request;
    request.QueryName = objectName();
    request.Statement = FStatement;
    for (const QString& name : FStatementParams) {
        const TDbParam* param = FindParam(name);
        request.Values.push_back(param != nullptr ? param->Value() : TDbParamValue());
    }
    request.DeclaredFields = FDeclaredFields;
    if (FMasterSource)
        request.RequiredColumns = SplitFields(FDetailFields);
    request.Generation = FGeneration;
    return request;
}

void TDbQuery::Open() {
    if (FActive)
        return;
    if (!FConnection)
        Fail(QCoreApplication::translate("TDbQuery", "no connection"));
    // Open refuses master and detail lists of different lengths; ApplyMasterFilter on its own
    // would just drop the filter and show every row.
    if (FMasterSource && SplitFields(FMasterFields).size() != SplitFields(FDetailFields).size())
        Fail(QCoreApplication::translate("TDbQuery", "MasterFields and DetailFields do not match"));
    Install(FetchRequest().Run(*FConnection));
}

// Only a single key field counts: "id;sub" gives -1, and a reload then starts at the first row.
int TDbQuery::KeyColumn() const {
    const QStringList keys = SplitFields(FKeyFields);
    const TDbField* field = keys.size() == 1 ? FindField(keys.first()) : nullptr;
    return field != nullptr ? field->Index() : -1;
}

std::optional<QByteArray> TDbQuery::CurrentKey(int column) const {
    const int row = RecNo();
    if (column < 0 || row < 0)
        return std::nullopt;
    return KeyOf(FRows, RowIndex(row), column);
}

// ApplyMasterFilter must run before RecordCount is read, because with a filter the count and the
// row numbers refer to the filtered rows. The kept key is looked for in view order and the first
// match wins; if no row matches, the current row stays at the top. Eof is set only for an empty
// view, and Bof on the first row or with no row.
void TDbQuery::TakeRows(TDbRowSet&& rows, int column, const std::optional<QByteArray>& key) {
    FRows = std::move(rows);
    FKeyIndex.clear();
    FKeyIndexColumn = -1;
    FActive = true;
    // The generation rises, so an answer requested before these rows arrived is Stale and cannot
    // replace them.
    ++FGeneration;
    ApplyMasterFilter();
    FCurrent = RecordCount() > 0 ? 0 : -1;
    for (int row = 0; key && row < RecordCount(); ++row)
        if (FRows.Value(RowIndex(row), column) == std::string_view(key->constData(), key->size())) {
            FCurrent = row;
            break;
        }
    FEof = RecordCount() == 0;
    FBof = FCurrent <= 0;
}

void TDbQuery::Install(TDbFetched&& fetched) {
    // Rows read again keep the current row on its key; a query opened starts at the top.
    const int column = FActive ? KeyColumn() : -1;
    const std::optional<QByteArray> key = CurrentKey(column);
    BeginChange();
    // Without declared fields, the field objects are destroyed and rebuilt from the fetched defs,
    // so a TDbField reference taken earlier does not survive a reload.
    if (FDeclaredFields.empty()) {
        FFields.clear();
        for (size_t i = 0; i < fetched.Fields.size(); ++i)
            FFields.push_back(
                std::make_unique<TDbField>(*this, fetched.Fields[i], static_cast<int>(i)));
    }
    TakeRows(std::move(fetched.Rows), column, key);
    EndChange();
}

TTakeOver TDbQuery::Adopt(TDbFetched&& fetched) {
    // Rows that compare equal to the held ones return Unchanged without any signal, and the
    // current row stays where it is.
    if (fetched.Generation != FGeneration)
        return TTakeOver::Stale;
    if (FActive && fetched.Rows == FRows)
        return TTakeOver::Unchanged;
    Install(std::move(fetched));
    return TTakeOver::Changed;
}

// Caches a map from key text to raw row index for one column. It is built on first use and rebuilt
// only when another column is asked for; TakeRows and Close clear it.
const std::unordered_multimap<std::string, int>& TDbQuery::KeyIndex(int column) {
    if (FKeyIndexColumn != column) {
        FKeyIndex.clear();
        FKeyIndex.reserve(static_cast<size_t>(FRows.RowCount()));
        for (int row = 0; row < FRows.RowCount(); ++row)
            FKeyIndex.emplace(FRows.Value(row, column), row);
        FKeyIndexColumn = column;
    }
    return FKeyIndex;
}

// Patches only the rows whose keys were fetched again. Every held row with a key in keys is first
// marked Dropped, and each fetched row then replaces all held rows with its key. For example, with
// held keys A, B, C, keys B and C, and fetched B': A is kept, B becomes B', and C is dropped, with
// the order kept.
TTakeOver TDbQuery::MergeRows(const TDbFetched& fetched, const QString& keyField,
                              const std::vector<QByteArray>& keys) {
    if (fetched.Generation != FGeneration)
        return TTakeOver::Stale;
    const int column = FieldIndex(FDeclaredFields, keyField);
    // The key field is looked up only among the declared fields, so a query without declared
    // fields always returns NotInView.
    if (!FActive || column < 0 || fetched.Rows.ColumnCount() != FRows.ColumnCount())
        return TTakeOver::NotInView;
    const auto& index = KeyIndex(column);
    // What becomes of each held row: Kept, Dropped, or the fetched row in its place.
    constexpr int Kept = -1;
    constexpr int Dropped = -2;
    std::vector<int> becomes(static_cast<size_t>(FRows.RowCount()), Kept);
    for (const QByteArray& key : keys) {
        const auto [first, last] = index.equal_range(std::string(key.constData(), key.size()));
        for (auto held = first; held != last; ++held)
            becomes[static_cast<size_t>(held->second)] = Dropped;
    }
    // Every NotInView return happens before any held row is touched, so the dataset is left
    // exactly as it was.
    for (int row = 0; row < fetched.Rows.RowCount(); ++row) {
        const auto [first, last] = index.equal_range(std::string(fetched.Rows.Value(row, column)));
        // Only a row asked for has its place among the held ones.
        if (first == last || becomes[static_cast<size_t>(first->second)] == Kept)
            return TTakeOver::NotInView;
        for (auto held = first; held != last; ++held)
            becomes[static_cast<size_t>(held->second)] = row;
    }
    bool changed = false;
    bool dropped = false;
    std::vector<TDbRowSet::TRowRef> rows;
    rows.reserve(becomes.size());
    for (int row = 0; row < FRows.RowCount(); ++row) {
        const int to = becomes[static_cast<size_t>(row)];
        if (to == Kept) {
            rows.push_back({&FRows, row});
        } else if (to == Dropped) {
            changed = dropped = true;
        } else {
            // A replaced row counts as a change only when its data differs (SameRow); when nothing
            // is dropped and all rows are the same, the result is Unchanged and no signals are
            // sent.
            changed = changed || !FRows.SameRow(row, fetched.Rows, to);
            rows.push_back({&fetched.Rows, to});
        }
    }
    if (!changed)
        return TTakeOver::Unchanged;

    const std::optional<QByteArray> key = CurrentKey(column);
    // The row refs point into both FRows and fetched.Rows, so Compose must run before TakeRows
    // replaces FRows; the current key is read before that for the same reason.
    TDbRowSet merged = TDbRowSet::Compose(rows, FRows.ColumnCount());
    // Replaced rows keep their keys and places: the index holds for the merged rows.
    std::unordered_multimap<std::string, int> kept;
    // TakeRows clears the index, so it is moved out and restored afterwards. After a drop, later
    // rows shift and the raw indices no longer hold, so the index is then rebuilt on its next use.
    if (!dropped)
        kept = std::move(FKeyIndex);
    BeginChange();
    TakeRows(std::move(merged), column, key);
    if (!dropped) {
        FKeyIndex = std::move(kept);
        FKeyIndexColumn = column;
    }
    EndChange();
    return TTakeOver::Changed;
}

// Closing a closed query does nothing. Otherwise the generation rises, so a fetch still running
// comes back Stale.
void TDbQuery::Close() {
    if (!FActive)
        return;
    BeginChange();
    FActive = false;
    ++FGeneration;
    FRows = TDbRowSet();
    FKeyIndex.clear();
    FKeyIndexColumn = -1;
    FFilter.reset();
    FCurrent = -1;
    FEof = true;
    FBof = true;
    EndChange();
}

void TDbQuery::SetActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

// While a master filter is in force, only the rows that pass it are counted.
int TDbQuery::RecordCount() const noexcept {
    if (!FActive)
        return 0;
    return FFilter ? static_cast<int>(FFilter->size()) : FRows.RowCount();
}

// Gives -1 when the query is closed or the view is empty, whatever FCurrent still holds.
int TDbQuery::RecNo() const noexcept {
    return FActive && RecordCount() > 0 ? FCurrent : -1;
}

// The Eof and Bof flags are always set. RecordMoved is sent only on a real move and not while
// controls are disabled.
void TDbQuery::SetCurrent(int row, bool eof, bool bof) {
    FEof = eof;
    FBof = bof;
    if (row == FCurrent)
        return;
    FCurrent = row;
    if (FDisableCount == 0)
        emit RecordMoved(row);
}

void TDbQuery::First() {
    CheckActive();
    const int count = RecordCount();
    SetCurrent(count > 0 ? 0 : -1, count == 0, true);
}

// On the last row, Next only sets Eof; the current row stays.
void TDbQuery::Next() {
    CheckActive();
    if (FCurrent + 1 < RecordCount())
        SetCurrent(FCurrent + 1, false, false);
    else
        FEof = true;
}

void TDbQuery::Prior() {
    CheckActive();
    if (FCurrent > 0)
        SetCurrent(FCurrent - 1, false, false);
    else
        FBof = true;
}

// On an empty view, this yields row -1 with both Eof and Bof set.
void TDbQuery::Last() {
    CheckActive();
    const int count = RecordCount();
    SetCurrent(count - 1, true, count == 0);
}

// A row out of range is ignored without an error.
void TDbQuery::MoveTo(int row) {
    CheckActive();
    if (row >= 0 && row < RecordCount())
        SetCurrent(row, false, false);
}

// A call that is not matched by a disable is ignored. Reaching zero sends DataSetChanged even if
// no change happened meanwhile, and clears the pending flag.
void TDbQuery::EnableControls() {
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0) {
        FChangePending = false;
        emit DataSetChanged();
    }
}

// While controls are disabled, only the first change sends AboutToChange; later ones are folded
// into the single DataSetChanged of EnableControls.
void TDbQuery::BeginChange() {
    if (FDisableCount > 0) {
        if (FChangePending)
            return;
        FChangePending = true;
    }
    emit AboutToChange();
}

void TDbQuery::EndChange() {
    if (FDisableCount == 0)
        emit DataSetChanged();
}

// Keeps the raw indices of the rows whose detail columns equal, byte for byte, the master's
// current values as text, so "1.0" does not match "1" and a NULL detail value never matches.
// Parameters named after master fields take the master's values, or NULL, for the next fetch. With
// no master row, a NULL or missing master field, or an unknown detail field, the filter stays
// empty and no rows show.
void TDbQuery::ApplyMasterFilter() {
    const QStringList masterFields = SplitFields(FMasterFields);
    const QStringList detailFields = SplitFields(FDetailFields);
    if (!FMasterSource || masterFields.isEmpty() || masterFields.size() != detailFields.size()) {
        FFilter.reset();
        return;
    }
    FFilter.emplace();
    const TDbQuery* master = FMasterSource->DataSet();
    const bool masterRow = master != nullptr && master->RecNo() >= 0;
    std::vector<std::string_view> keys;
    std::vector<int> columns;
    for (qsizetype i = 0; i < masterFields.size(); ++i) {
        const TDbField* source = master != nullptr ? master->FindField(masterFields[i]) : nullptr;
        const TDbField* target = FindField(detailFields[i]);
        const bool known = masterRow && source != nullptr && !source->IsNull();
        // The master's value goes into the parameter named after its field, if any.
        if (TDbParam* param = FindParam(masterFields[i])) {
            if (known)
                param->AsString(source->AsString());
            else
                param->Clear();
        }
        if (!known || target == nullptr)
            return;
        keys.push_back(source->AsUtf8());
        columns.push_back(target->Index());
    }
    for (int row = 0; row < FRows.RowCount(); ++row) {
        bool match = true;
        for (size_t i = 0; i < keys.size() && match; ++i)
            match = !FRows.IsNull(row, columns[i]) && FRows.Value(row, columns[i]) == keys[i];
        if (match)
            FFilter->push_back(row);
    }
}

// After the master moves, the view is filtered again and the current row goes to the top, with Bof
// set even on an empty view.
void TDbQuery::MasterChanged() {
    if (!FActive)
        return;
    BeginChange();
    ApplyMasterFilter();
    FCurrent = RecordCount() > 0 ? 0 : -1;
    FEof = RecordCount() == 0;
    FBof = true;
    EndChange();
}

// The filter's capacity, not its size, is counted, since that is the memory it holds.
size_t TDbQuery::RowsByteSize() const noexcept {
    return FRows.ByteSize() + (FFilter ? FFilter->capacity() * sizeof(int) : 0);
}

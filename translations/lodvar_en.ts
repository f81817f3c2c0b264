<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>DMFields</name>
    <message>
        <source>&apos;%1&apos; is not a valid %2 value</source>
        <translation>&apos;%1&apos; is not a valid %2 value</translation>
    </message>
</context>
<context>
    <name>FixControls</name>
    <message>
        <source>СКВ пеленга: %1</source>
        <translation>Bearing σ: %1</translation>
    </message>
    <message>
        <source>Оцінка місця</source>
        <translation>Fix estimate</translation>
    </message>
    <message>
        <source>Найімовірніше місце джерела за всіма вибраними пеленгами, з еліпсом 95 %</source>
        <translation>The most likely position of the source from all selected bearings, with a 95 % ellipse</translation>
    </message>
    <message>
        <source>СКВ пеленга</source>
        <translation>Bearing σ</translation>
    </message>
    <message>
        <source>Кольори станцій</source>
        <translation>Station colours</translation>
    </message>
</context>
<context>
    <name>FixEstimate</name>
    <message>
        <source>a bearing or an option holds an invalid value</source>
        <translation>a bearing or an option holds an invalid value</translation>
    </message>
    <message>
        <source>fewer than two distinct stations</source>
        <translation>fewer than two distinct stations</translation>
    </message>
    <message>
        <source>the bearings are parallel or nearly so</source>
        <translation>the bearings are parallel or nearly so</translation>
    </message>
    <message>
        <source>the bearings cross behind the stations</source>
        <translation>the bearings cross behind the stations</translation>
    </message>
    <message>
        <source>the estimate did not converge</source>
        <translation>the estimate did not converge</translation>
    </message>
    <message>
        <source>the bearings disagree beyond their standard deviation</source>
        <translation>the bearings disagree beyond their standard deviation</translation>
    </message>
</context>
<context>
    <name>MainWindowColumns</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Пеленгів:</source>
        <translation>Bearings:</translation>
    </message>
    <message>
        <source>АРМ ID</source>
        <translation>Workstation ID</translation>
    </message>
    <message>
        <source>Дата</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Час</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>№</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>АРМ</source>
        <translation>Workstation</translation>
    </message>
    <message>
        <source>Частота</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Примітки</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Час створення</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>Пеленг</source>
        <translation>Bearing</translation>
    </message>
    <message>
        <source>Приміткі</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Широта</source>
        <translation>Latitude</translation>
    </message>
    <message>
        <source>Довгота</source>
        <translation>Longitude</translation>
    </message>
    <message>
        <source>Дата створення</source>
        <translation>Created on</translation>
    </message>
    <message>
        <source>Кількість З-к по П1</source>
        <translation>Intersections by B1</translation>
    </message>
    <message>
        <source>Кількість З-к по П2</source>
        <translation>Intersections by B2</translation>
    </message>
    <message>
        <source>АРМ1</source>
        <translation>Workstation 1</translation>
    </message>
    <message>
        <source>АРМ2</source>
        <translation>Workstation 2</translation>
    </message>
    <message>
        <source>Прим.1</source>
        <translation>Note 1</translation>
    </message>
    <message>
        <source>Прим.2</source>
        <translation>Note 2</translation>
    </message>
    <message>
        <source>Пеленег1</source>
        <translation>Bearing 1</translation>
    </message>
    <message>
        <source>Пеленег2</source>
        <translation>Bearing 2</translation>
    </message>
    <message>
        <source>Комплекс1</source>
        <translation>Station 1</translation>
    </message>
    <message>
        <source>Комплекс2</source>
        <translation>Station 2</translation>
    </message>
</context>
<context>
    <name>MapExport</name>
    <message>
        <source>Cannot write &quot;%1&quot;: %2</source>
        <translation>Cannot write &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the map is not drawn yet</source>
        <translation>the map is not drawn yet</translation>
    </message>
    <message>
        <source>the image could not be encoded</source>
        <translation>the image could not be encoded</translation>
    </message>
    <message>
        <source>the name must end in .geojson, .json, .kml, .kmz or .csv</source>
        <translation>the name must end in .geojson, .json, .kml, .kmz or .csv</translation>
    </message>
    <message>
        <source>too many files for a ZIP archive</source>
        <translation>too many files for a ZIP archive</translation>
    </message>
    <message>
        <source>the file would be larger than 4 GB</source>
        <translation>the file would be larger than 4 GB</translation>
    </message>
</context>
<context>
    <name>MapExportKml</name>
    <message>
        <source>Станції</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>Пеленги</source>
        <translation>Bearings</translation>
    </message>
    <message>
        <source>Засічки</source>
        <translation>Intersections</translation>
    </message>
    <message>
        <source>Оцінка місця</source>
        <translation>Fix estimate</translation>
    </message>
</context>
<context>
    <name>MapSnapshot</name>
    <message numerus="yes">
        <source>The file is written without %n station marker(s) at a position no map can show (not a number, beyond a pole or beyond 180°).</source>
        <translation>
            <numerusform>The file is written without %n station marker at a position no map can show (not a number, beyond a pole or beyond 180°).</numerusform>
            <numerusform>The file is written without %n station markers at a position no map can show (not a number, beyond a pole or beyond 180°).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ServerPasswordCheck</name>
    <message>
        <source>The server&apos;s password check gave no verdict: &quot;%1&quot;</source>
        <translation>The server&apos;s password check gave no verdict: &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Error while connecting to:<byte value="xd"/>Server: </source>
        <translation>Error while connecting to:<byte value="xd"/>Server: </translation>
    </message>
    <message>
        <source><byte value="xd"/>Port: </source>
        <translation><byte value="xd"/>Port: </translation>
    </message>
    <message>
        <source><byte value="xd"/>Database: </source>
        <translation><byte value="xd"/>Database: </translation>
    </message>
    <message>
        <source><byte value="xd"/>Message: </source>
        <translation><byte value="xd"/>Message: </translation>
    </message>
</context>
<context>
    <name>TBCrypt</name>
    <message>
        <source>Invalid base64 hash string</source>
        <translation>Invalid base64 hash string</translation>
    </message>
    <message>
        <source>Could not generate a random salt</source>
        <translation>Could not generate a random salt</translation>
    </message>
    <message>
        <source>Invalid length</source>
        <translation>Invalid length</translation>
    </message>
    <message>
        <source>BCrypt cost factor must be between 4..31 (%1)</source>
        <translation>BCrypt cost factor must be between 4..31 (%1)</translation>
    </message>
    <message>
        <source>Key must be between 0 and 72 bytes long (%1)</source>
        <translation>Key must be between 0 and 72 bytes long (%1)</translation>
    </message>
    <message>
        <source>Salt must be 16 bytes</source>
        <translation>Salt must be 16 bytes</translation>
    </message>
</context>
<context>
    <name>TBearingRangeReader</name>
    <message>
        <source>The bearings of the range came with an unexpected set of columns.</source>
        <translation>The bearings of the range came with an unexpected set of columns.</translation>
    </message>
    <message>
        <source>The date range of the bearings is not valid.</source>
        <translation>The date range of the bearings is not valid.</translation>
    </message>
    <message>
        <source>The chosen days hold %1 bearings, more than the %2 this workstation loads at once. Choose fewer days.</source>
        <translation>The chosen days hold %1 bearings, more than the %2 this workstation loads at once. Choose fewer days.</translation>
    </message>
</context>
<context>
    <name>TCommandBrowser</name>
    <message>
        <source>&quot;%1&quot; is empty: enter a date</source>
        <translation>&quot;%1&quot; is empty: enter a date</translation>
    </message>
    <message>
        <source>Error while fetching &quot;commands&quot;:<byte value="xd"/></source>
        <translation>Error while fetching &quot;commands&quot;:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while fetching Commands:<byte value="xd"/></source>
        <translation>Error while fetching Commands:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while fetching Lodvars:<byte value="xd"/></source>
        <translation>Error while fetching Lodvars:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while fetching &quot;intersections&quot;:<byte value="xd"/></source>
        <translation>Error while fetching &quot;intersections&quot;:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Оновлення команд…</source>
        <translation>Refreshing commands…</translation>
    </message>
    <message>
        <source>Завантаження пеленгів…</source>
        <translation>Loading bearings…</translation>
    </message>
    <message>
        <source>Завантаження засічок…</source>
        <translation>Loading intersections…</translation>
    </message>
</context>
<context>
    <name>TDbConnection</name>
    <message>
        <source>out of memory</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>The connection gave up waiting for the database server: it was stopped.</source>
        <translation>The connection gave up waiting for the database server: it was stopped.</translation>
    </message>
    <message>
        <source>The database server did not answer within %1 s; the statement was cancelled and the connection closed.</source>
        <translation>The database server did not answer within %1 s; the statement was cancelled and the connection closed.</translation>
    </message>
</context>
<context>
    <name>TDbQuery</name>
    <message>
        <source>the result has no column &quot;%1&quot;</source>
        <translation>the result has no column &quot;%1&quot;</translation>
    </message>
    <message>
        <source>column &quot;%1&quot; is of type %2, expected %3</source>
        <translation>column &quot;%1&quot; is of type %2, expected %3</translation>
    </message>
    <message>
        <source>the statement returns no rows</source>
        <translation>the statement returns no rows</translation>
    </message>
    <message>
        <source>the detail field &quot;%1&quot; is not a column of the result</source>
        <translation>the detail field &quot;%1&quot; is not a column of the result</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos;: a text value cannot hold the character NUL</source>
        <translation>Parameter &apos;%1&apos;: a text value cannot hold the character NUL</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos;: invalid date-time value</source>
        <translation>Parameter &apos;%1&apos;: invalid date-time value</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos;: invalid date value</source>
        <translation>Parameter &apos;%1&apos;: invalid date value</translation>
    </message>
    <message>
        <source>%1 is not a valid integer value</source>
        <translation>%1 is not a valid integer value</translation>
    </message>
    <message>
        <source>%1 is out of the range of a 32-bit integer (field %2)</source>
        <translation>%1 is out of the range of a 32-bit integer (field %2)</translation>
    </message>
    <message>
        <source>%1 is not a valid floating point value</source>
        <translation>%1 is not a valid floating point value</translation>
    </message>
    <message>
        <source>%1 is not a valid date and time</source>
        <translation>%1 is not a valid date and time</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>Cannot perform this operation on a closed dataset</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos; not found</source>
        <translation>Parameter &apos;%1&apos; not found</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found</source>
        <translation>Field &apos;%1&apos; not found</translation>
    </message>
    <message>
        <source>no connection</source>
        <translation>no connection</translation>
    </message>
    <message>
        <source>MasterFields and DetailFields do not match</source>
        <translation>MasterFields and DetailFields do not match</translation>
    </message>
</context>
<context>
    <name>TDbRowSet</name>
    <message>
        <source>The result is too large to be held (%1 bytes)</source>
        <translation>The result is too large to be held (%1 bytes)</translation>
    </message>
</context>
<context>
    <name>TFixModel</name>
    <message>
        <source>Немає оцінки: </source>
        <translation>No estimate: </translation>
    </message>
    <message>
        <source>Оцінка: %1°, %2°; еліпс %3 %: %4 × %5 м, вісь %6°; пеленгів: %7</source>
        <translation>Estimate: %1°, %2°; %3 % ellipse: %4 × %5 m, axis %6°; bearings: %7</translation>
    </message>
    <message>
        <source>пеленг або параметр має неприпустиме значення</source>
        <translation>a bearing or an option holds an invalid value</translation>
    </message>
    <message>
        <source>менше двох різних станцій</source>
        <translation>fewer than two distinct stations</translation>
    </message>
    <message>
        <source>пеленги паралельні або майже паралельні</source>
        <translation>the bearings are parallel or nearly so</translation>
    </message>
    <message>
        <source>пеленги перетинаються позаду станцій</source>
        <translation>the bearings cross behind the stations</translation>
    </message>
    <message>
        <source>обчислення не збіглося</source>
        <translation>the estimate did not converge</translation>
    </message>
    <message>
        <source>пеленги розходяться більше, ніж дозволяє їхнє СКВ</source>
        <translation>the bearings disagree beyond their standard deviation</translation>
    </message>
    <message>
        <source>невідома причина</source>
        <translation>unknown reason</translation>
    </message>
    <message>
        <source>викид</source>
        <translation>outlier</translation>
    </message>
    <message>
        <source>Пеленг</source>
        <translation>Bearing</translation>
    </message>
    <message>
        <source>Нев&apos;язка</source>
        <translation>Residual</translation>
    </message>
    <message>
        <source>Викид</source>
        <translation>Outlier</translation>
    </message>
</context>
<context>
    <name>TGrid</name>
    <message>
        <source>Закрити панель пошуку (Esc)</source>
        <translation>Close the find panel (Esc)</translation>
    </message>
    <message>
        <source>Введіть текст для пошуку...</source>
        <translation>Type text to find...</translation>
    </message>
    <message>
        <source>Очистити</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>TGridColumnsModel</name>
    <message>
        <source>The grid has no column of the field &quot;%1&quot;</source>
        <translation>The grid has no column of the field &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>TGridHeaderMenu</name>
    <message>
        <source>Сортувати за зростанням</source>
        <translation>Sort ascending</translation>
    </message>
    <message>
        <source>Сортувати за спаданням</source>
        <translation>Sort descending</translation>
    </message>
    <message>
        <source>Скасувати сортування</source>
        <translation>Clear sorting</translation>
    </message>
    <message>
        <source>Розгрупувати за цим стовпцем</source>
        <translation>Ungroup by this column</translation>
    </message>
    <message>
        <source>Групувати за цим стовпцем</source>
        <translation>Group by this column</translation>
    </message>
    <message>
        <source>Скасувати групування</source>
        <translation>Clear grouping</translation>
    </message>
    <message>
        <source>Приховати цей стовпець</source>
        <translation>Hide this column</translation>
    </message>
    <message>
        <source>Стовпці</source>
        <translation>Columns</translation>
    </message>
</context>
<context>
    <name>TGroupByBox</name>
    <message>
        <source>Перетягніть сюди заголовок стовпця, щоб групувати за ним</source>
        <translation>Drag a column header here to group by it</translation>
    </message>
    <message>
        <source>Перетягніть сюди заголовок стовпця для групування</source>
        <translation>Drag a column header here to group by that column</translation>
    </message>
    <message>
        <source>Розгрупувати</source>
        <translation>Ungroup</translation>
    </message>
    <message>
        <source>Скасувати групування</source>
        <translation>Clear grouping</translation>
    </message>
</context>
<context>
    <name>TGroupingModel</name>
    <message>
        <source>(порожньо)</source>
        <translation>(empty)</translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>Unable to write to %1</translation>
    </message>
</context>
<context>
    <name>TLanguageSwitch</name>
    <message>
        <source>The texts of this language could not be loaded.</source>
        <translation>The texts of this language could not be loaded.</translation>
    </message>
    <message>
        <source>The language is changed, but it cannot be remembered for the next start:<byte value="xd"/></source>
        <translation>The language is changed, but it cannot be remembered for the next start:<byte value="xd"/></translation>
    </message>
</context>
<context>
    <name>TLiveBadge</name>
    <message>
        <source>Нові рядки вище видимої частини: перейти до них</source>
        <translation>New rows above the visible part: go to them</translation>
    </message>
    <message>
        <source>Нові рядки нижче видимої частини: перейти до них</source>
        <translation>New rows below the visible part: go to them</translation>
    </message>
    <message>
        <source>▲ нові: %1</source>
        <translation>▲ new: %1</translation>
    </message>
    <message>
        <source>▼ нові: %1</source>
        <translation>▼ new: %1</translation>
    </message>
</context>
<context>
    <name>TLiveRefresh</name>
    <message>
        <source>Автооновлення: очікування сервера бази даних…</source>
        <translation>Auto refresh: waiting for the database server…</translation>
    </message>
    <message>
        <source>Автооновлення: зміни не прочитано (%1)</source>
        <translation>Auto refresh: changes not read (%1)</translation>
    </message>
    <message>
        <source>Нові рядки: +%1</source>
        <translation>New rows: +%1</translation>
    </message>
</context>
<context>
    <name>TLiveWorker</name>
    <message>
        <source>The live mode&apos;s connection to the database server is not ready.</source>
        <translation>The live mode&apos;s connection to the database server is not ready.</translation>
    </message>
</context>
<context>
    <name>TLodvarConnection</name>
    <message>
        <source>DB settings file %1 for alias %2 cannot be read.</source>
        <translation>DB settings file %1 for alias %2 cannot be read.</translation>
    </message>
    <message>
        <source>DB settings file %1 for alias %2: target_session_attrs must be one of %3, not %4.</source>
        <translation>DB settings file %1 for alias %2: target_session_attrs must be one of %3, not %4.</translation>
    </message>
    <message>
        <source>DB settings file %1 for alias %2 not found.</source>
        <translation>DB settings file %1 for alias %2 not found.</translation>
    </message>
    <message>
        <source>Error in LoadByAlias: </source>
        <translation>Error in LoadByAlias: </translation>
    </message>
    <message>
        <source> on port </source>
        <translation> on port </translation>
    </message>
    <message>
        <source>PostgreSQL Server: could not connect to  </source>
        <translation>PostgreSQL Server: could not connect to  </translation>
    </message>
</context>
<context>
    <name>TMapExportDialogs</name>
    <message>
        <source>Nothing to export: the map shows no stations, bearings or intersections.</source>
        <translation>Nothing to export: the map shows no stations, bearings or intersections.</translation>
    </message>
    <message>
        <source>Експорт</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Зберегти зображення</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>Зберегти мапу, як її видно, у файл PNG</source>
        <translation>Save the map as it is seen to a PNG file</translation>
    </message>
    <message>
        <source>Error while exporting the map:<byte value="xd"/></source>
        <translation>Error while exporting the map:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while saving the map image:<byte value="xd"/></source>
        <translation>Error while saving the map image:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Зберегти показане на мапі у файл GeoJSON, KML, KMZ або CSV</source>
        <translation>Save what the map shows to a GeoJSON, KML, KMZ or CSV file</translation>
    </message>
</context>
<context>
    <name>TMapOverlays</name>
    <message>
        <source>Error while creating Units&apos; markers: <byte value="xd"/></source>
        <translation>Error while creating Units&apos; markers: <byte value="xd"/></translation>
    </message>
    <message>
        <source>Пеленг:</source>
        <translation>Bearing:</translation>
    </message>
    <message>
        <source>1 selected row could not be drawn: no position or bearing.</source>
        <translation>1 selected row could not be drawn: no position or bearing.</translation>
    </message>
    <message>
        <source>%1 selected rows could not be drawn: no position or bearing.</source>
        <translation>%1 selected rows could not be drawn: no position or bearing.</translation>
    </message>
    <message>
        <source>Пеленгів: %L1</source>
        <translation>Bearings: %L1</translation>
    </message>
    <message>
        <source>Пеленгів на мапі: %L1 — показано растром</source>
        <translation>Bearings on the map: %L1 — shown as a raster</translation>
    </message>
</context>
<context>
    <name>TMbTiles</name>
    <message>
        <source>does not exist</source>
        <translation>does not exist</translation>
    </message>
    <message>
        <source>is no file</source>
        <translation>is no file</translation>
    </message>
    <message>
        <source>cannot be read: no permission</source>
        <translation>cannot be read: no permission</translation>
    </message>
    <message>
        <source>is not an MBTiles archive (its tiles table lacks zoom_level, tile_column, tile_row or tile_data)</source>
        <translation>is not an MBTiles archive (its tiles table lacks zoom_level, tile_column, tile_row or tile_data)</translation>
    </message>
    <message>
        <source>holds vector tiles (pbf); the map shows raster tiles (PNG, JPEG or WebP) only</source>
        <translation>holds vector tiles (pbf); the map shows raster tiles (PNG, JPEG or WebP) only</translation>
    </message>
    <message>
        <source>cannot be read: no answer within %1 s</source>
        <translation>cannot be read: no answer within %1 s</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>cannot be read: %1</translation>
    </message>
    <message>
        <source>is not an MBTiles archive (not an SQLite database)</source>
        <translation>is not an MBTiles archive (not an SQLite database)</translation>
    </message>
    <message>
        <source>is not an MBTiles archive (it has no tiles table)</source>
        <translation>is not an MBTiles archive (it has no tiles table)</translation>
    </message>
    <message>
        <source>holds no tiles</source>
        <translation>holds no tiles</translation>
    </message>
</context>
<context>
    <name>TNetworkExports</name>
    <message>
        <source>Nothing to write</source>
        <translation>Nothing to write</translation>
    </message>
</context>
<context>
    <name>TNetworkLoader</name>
    <message>
        <source>Not enough memory for the bearings of the range</source>
        <translation>Not enough memory for the bearings of the range</translation>
    </message>
</context>
<context>
    <name>TNetworkView</name>
    <message>
        <source>Без частоти</source>
        <translation>No frequency</translation>
    </message>
    <message>
        <source>КХ (до 30 МГц)</source>
        <translation>HF (below 30 MHz)</translation>
    </message>
    <message>
        <source>УКХ (30–300 МГц)</source>
        <translation>VHF (30–300 MHz)</translation>
    </message>
    <message>
        <source>ДМХ (від 300 МГц)</source>
        <translation>UHF (from 300 MHz)</translation>
    </message>
    <message>
        <source>Мережа: прочитано %L1 з %L2 пеленгів…</source>
        <translation>Network: %L1 of %L2 bearings read…</translation>
    </message>
    <message>
        <source>Мережа: прочитано %L1 пеленгів, лічу лінії й засічки…</source>
        <translation>Network: %L1 bearings read, computing lines and intersections…</translation>
    </message>
    <message>
        <source>Відтворити</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>PNG мережі</source>
        <translation>Network PNG</translation>
    </message>
    <message>
        <source>Зберегти мережу, як її видно на мапі, у PNG</source>
        <translation>Save the network as the map shows it to a PNG file</translation>
    </message>
    <message>
        <source>GeoJSON щільності</source>
        <translation>Density GeoJSON</translation>
    </message>
    <message>
        <source>Зберегти комірки щільності засічок понад поріг у GeoJSON</source>
        <translation>Save the intersection density cells above a threshold to GeoJSON</translation>
    </message>
    <message>
        <source>Мережа</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Показати мережу</source>
        <translation>Show network</translation>
    </message>
    <message>
        <source>Усі пеленги за період дат на мапі, з їхніми засічками</source>
        <translation>All bearings of the date range on the map, with their intersections</translation>
    </message>
    <message>
        <source>Щільність засічок</source>
        <translation>Intersection density</translation>
    </message>
    <message>
        <source>Станції</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>Діапазони</source>
        <translation>Bands</translation>
    </message>
    <message>
        <source>Час доби</source>
        <translation>Time of day</translation>
    </message>
    <message>
        <source>Часове вікно</source>
        <translation>Time window</translation>
    </message>
    <message>
        <source>Кінець часового вікна</source>
        <translation>End of the time window</translation>
    </message>
    <message>
        <source>Вікно, год</source>
        <translation>Window, h</translation>
    </message>
    <message>
        <source>Choose the first and the last date of the range</source>
        <translation>Choose the first and the last date of the range</translation>
    </message>
    <message>
        <source>Мережа: читаю пеленги за %1–%2…</source>
        <translation>Network: reading the bearings of %1–%2…</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Мережа: %L1 пеленгів</source>
        <translation>Network: %L1 bearings</translation>
    </message>
    <message>
        <source>Мережа: показано %L1 з %L2 пеленгів</source>
        <translation>Network: %L1 of %L2 bearings shown</translation>
    </message>
    <message>
        <source>, %L1 засічок</source>
        <translation>, %L1 intersections</translation>
    </message>
    <message>
        <source> (не всі: їх забагато)</source>
        <translation> (not all: too many)</translation>
    </message>
    <message>
        <source>; %L1 пеленгів пропущено (немає станції або хибні дані)</source>
        <translation>; %L1 bearings left out (no station or bad data)</translation>
    </message>
    <message>
        <source>; вікно %1 – %2</source>
        <translation>; window %1 – %2</translation>
    </message>
    <message>
        <source>Щільність засічок, на км²</source>
        <translation>Intersection density, per km²</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; Пеленг: &lt;b&gt;%2&lt;/b&gt;°&lt;br&gt;Пеленгів: %L3&lt;br&gt;Останній: %4</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; Bearing: &lt;b&gt;%2&lt;/b&gt;°&lt;br&gt;Bearings: %L3&lt;br&gt;Latest: %4</translation>
    </message>
    <message>
        <source>Щільність: &lt;b&gt;%1&lt;/b&gt; засічок на км²&lt;br&gt;Засічок у комірці: %L2</source>
        <translation>Density: &lt;b&gt;%1&lt;/b&gt; intersections per km²&lt;br&gt;Intersections in the cell: %L2</translation>
    </message>
    <message>
        <source>Мережа: зберігаю %1…</source>
        <translation>Network: saving %1…</translation>
    </message>
    <message>
        <source>Зображення PNG (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>Поріг щільності, засічок на км²:</source>
        <translation>Density threshold, intersections per km²:</translation>
    </message>
    <message>
        <source>GeoJSON (*.geojson)</source>
        <translation>GeoJSON (*.geojson)</translation>
    </message>
    <message>
        <source>Растр для великих виборок</source>
        <translation>Raster for large selections</translation>
    </message>
    <message>
        <source>Велику виборку пеленгів команди малювати на мапі растром, а не лінією на пеленг</source>
        <translation>Draw a large selection of the command&apos;s bearings on the map as a raster, not a line per bearing</translation>
    </message>
    <message>
        <source>; нових: +%L1</source>
        <translation>; new: +%L1</translation>
    </message>
    <message>
        <source>Мережа: нові пеленги не прочитано: %1</source>
        <translation>Network: the new bearings were not read: %1</translation>
    </message>
    <message>
        <source>Error while fetching the bearings of the range:<byte value="xd"/></source>
        <translation>Error while fetching the bearings of the range:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while exporting the network:<byte value="xd"/>the map has no view yet</source>
        <translation>Error while exporting the network:<byte value="xd"/>the map has no view yet</translation>
    </message>
</context>
<context>
    <name>TNullableDateEdit</name>
    <message>
        <source>(не задано)</source>
        <translation>(not set)</translation>
    </message>
</context>
<context>
    <name>TScriptSink</name>
    <message>
        <source>the script could not be written: %1</source>
        <translation>the script could not be written: %1</translation>
    </message>
</context>
<context>
    <name>TSecureBytes</name>
    <message>
        <source>Secure buffer overflow (%1 &gt; %2)</source>
        <translation>Secure buffer overflow (%1 &gt; %2)</translation>
    </message>
</context>
<context>
    <name>TSelectionRaster</name>
    <message>
        <source>Пеленгів на цій лінії: %L1</source>
        <translation>Bearings on this line: %L1</translation>
    </message>
</context>
<context>
    <name>TServerStatus</name>
    <message>
        <source>Сервер: %1 (резервний)</source>
        <translation>Server: %1 (standby)</translation>
    </message>
    <message>
        <source>Сервер: %1</source>
        <translation>Server: %1</translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>Cannot open the lock file %1</source>
        <translation>Cannot open the lock file %1</translation>
    </message>
    <message>
        <source>Cannot lock the file %1</source>
        <translation>Cannot lock the file %1</translation>
    </message>
    <message>
        <source>System Error.  Code: %1.<byte value="xd"/>
%2</source>
        <translation>System Error.  Code: %1.<byte value="xd"/>
%2</translation>
    </message>
</context>
<context>
    <name>TTileArchiveControl</name>
    <message>
        <source>Мапа</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Офлайн-мапа</source>
        <translation>Offline map</translation>
    </message>
    <message>
        <source>Відкрити архів тайлів MBTiles: детальна мапа без інтернету</source>
        <translation>Open an MBTiles tile archive: a detailed map without the internet</translation>
    </message>
    <message>
        <source>Error while opening the tile archive:<byte value="xd"/></source>
        <translation>Error while opening the tile archive:<byte value="xd"/></translation>
    </message>
    <message>
        <source>the archive&apos;s path is longer than %1 characters</source>
        <translation>the archive&apos;s path is longer than %1 characters</translation>
    </message>
    <message>
        <source>The tile archive is shown, but it cannot be remembered for the next start:<byte value="xd"/></source>
        <translation>The tile archive is shown, but it cannot be remembered for the next start:<byte value="xd"/></translation>
    </message>
    <message>
        <source>The tile archive is no longer available:<byte value="xd"/>%1<byte value="xd"/>The map goes on without it.</source>
        <translation>The tile archive is no longer available:<byte value="xd"/>%1<byte value="xd"/>The map goes on without it.</translation>
    </message>
    <message>
        <source>MBTiles (*.mbtiles);;Усі файли (*)</source>
        <translation>MBTiles (*.mbtiles);;All files (*)</translation>
    </message>
</context>
<context>
    <name>TWebMapView</name>
    <message>
        <source>Базова мапа</source>
        <translation>Base map</translation>
    </message>
    <message>
        <source>Онлайн-мапа</source>
        <translation>Online map</translation>
    </message>
    <message>
        <source>МРПК</source>
        <translation>DF stations</translation>
    </message>
    <message>
        <source>ще %1</source>
        <translation>%1 more</translation>
    </message>
</context>
<context>
    <name>Tdm</name>
    <message>
        <source>Authorization Error:</source>
        <translation>Authorization Error:</translation>
    </message>
    <message>
        <source>Can not create Directory:<byte value="xd"/></source>
        <translation>Can not create Directory:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Не удалось определить имя компьютера</source>
        <translation>Could not determine the computer name</translation>
    </message>
</context>
<context>
    <name>TfrmLogin</name>
    <message>
        <source>Provide Username and Password:</source>
        <translation>Provide Username and Password:</translation>
    </message>
    <message>
        <source>Логін:</source>
        <translation>Login:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Показати пароль</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>Login...</source>
        <translation>Login...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Can not find INI file: </source>
        <translation>Can not find INI file: </translation>
    </message>
    <message>
        <source>Provide UserName.</source>
        <translation>Provide UserName.</translation>
    </message>
    <message>
        <source>Username: <byte value="xd"/></source>
        <translation>Username: <byte value="xd"/></translation>
    </message>
    <message>
        <source><byte value="xd"/> not found.</source>
        <translation><byte value="xd"/> not found.</translation>
    </message>
    <message>
        <source>Wrong password.</source>
        <translation>Wrong password.</translation>
    </message>
    <message>
        <source>Database Error:</source>
        <translation>Database Error:</translation>
    </message>
    <message>
        <source>DB Error:</source>
        <translation>DB Error:</translation>
    </message>
    <message>
        <source>Setup IDB Connection and select it.</source>
        <translation>Setup IDB Connection and select it.</translation>
    </message>
    <message>
        <source><byte value="xd"/> Port: </source>
        <translation><byte value="xd"/> Port: </translation>
    </message>
    <message>
        <source>PostgreSQL Server&apos;s port could not be reached.</source>
        <translation>PostgreSQL Server&apos;s port could not be reached.</translation>
    </message>
    <message>
        <source><byte value="xd"/> Server: </source>
        <translation><byte value="xd"/> Server: </translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Початкова дата</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>Кінцева дата</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>Lodvar</source>
        <translation>Lodvar</translation>
    </message>
    <message>
        <source>Оновити</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Центрувати мапу</source>
        <translation>Centre map</translation>
    </message>
    <message>
        <source>Команди-Пеленги-Засічки</source>
        <translation>Commands-Bearings-Intersections</translation>
    </message>
    <message>
        <source>Налаштування</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Групування команд</source>
        <translation>Group commands</translation>
    </message>
    <message>
        <source>Групування пеленгів</source>
        <translation>Group bearings</translation>
    </message>
    <message>
        <source>Групування засічок</source>
        <translation>Group intersections</translation>
    </message>
    <message>
        <source>Команди</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>Всі команди</source>
        <translation>All commands</translation>
    </message>
    <message>
        <source>Команди із пеленгами</source>
        <translation>Commands with bearings</translation>
    </message>
    <message>
        <source>Команди без пеленгів</source>
        <translation>Commands without bearings</translation>
    </message>
    <message>
        <source>Пеленги</source>
        <translation>Bearings</translation>
    </message>
    <message>
        <source>Відстань пеленга</source>
        <translation>Bearing length</translation>
    </message>
    <message>
        <source>Засічки</source>
        <translation>Intersections</translation>
    </message>
    <message>
        <source>Показати МРПК</source>
        <translation>Show DF stations</translation>
    </message>
    <message>
        <source>Інфо маркерів</source>
        <translation>Marker info</translation>
    </message>
    <message>
        <source>Мова</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Автооновлення</source>
        <translation>Auto-refresh</translation>
    </message>
    <message>
        <source>Команди:</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>Пеленги:</source>
        <translation>Bearings:</translation>
    </message>
    <message>
        <source>Засічки:</source>
        <translation>Intersections:</translation>
    </message>
    <message>
        <source>&lt;Немає даних&gt;</source>
        <translation>&lt;No data&gt;</translation>
    </message>
</context>
<context>
    <name>uUtils</name>
    <message>
        <source>Stored-password cipher failed: %1</source>
        <translation>Stored-password cipher failed: %1</translation>
    </message>
</context>
</TS>

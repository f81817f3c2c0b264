<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA">
<context>
    <name>DMFields</name>
    <message>
        <source>&apos;%1&apos; is not a valid %2 value</source>
        <translation>&apos;%1&apos; не є допустимим значенням типу %2</translation>
    </message>
</context>
<context>
    <name>FixControls</name>
    <message>
        <source>СКВ пеленга: %1</source>
        <translation>СКВ пеленга: %1</translation>
    </message>
    <message>
        <source>Оцінка місця</source>
        <translation>Оцінка місця</translation>
    </message>
    <message>
        <source>Найімовірніше місце джерела за всіма вибраними пеленгами, з еліпсом 95 %</source>
        <translation>Найімовірніше місце джерела за всіма вибраними пеленгами, з еліпсом 95 %</translation>
    </message>
    <message>
        <source>СКВ пеленга</source>
        <translation>СКВ пеленга</translation>
    </message>
    <message>
        <source>Кольори станцій</source>
        <translation>Кольори станцій</translation>
    </message>
</context>
<context>
    <name>FixEstimate</name>
    <message>
        <source>a bearing or an option holds an invalid value</source>
        <translation>пеленг або параметр має неприпустиме значення</translation>
    </message>
    <message>
        <source>fewer than two distinct stations</source>
        <translation>менше двох різних станцій</translation>
    </message>
    <message>
        <source>the bearings are parallel or nearly so</source>
        <translation>пеленги паралельні або майже паралельні</translation>
    </message>
    <message>
        <source>the bearings cross behind the stations</source>
        <translation>пеленги перетинаються позаду станцій</translation>
    </message>
    <message>
        <source>the estimate did not converge</source>
        <translation>обчислення не збіглося</translation>
    </message>
    <message>
        <source>the bearings disagree beyond their standard deviation</source>
        <translation>пеленги розходяться більше, ніж дозволяє їхнє СКВ</translation>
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
        <translation>Пеленгів:</translation>
    </message>
    <message>
        <source>АРМ ID</source>
        <translation>АРМ ID</translation>
    </message>
    <message>
        <source>Дата</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Час</source>
        <translation>Час</translation>
    </message>
    <message>
        <source>№</source>
        <translation>№</translation>
    </message>
    <message>
        <source>АРМ</source>
        <translation>АРМ</translation>
    </message>
    <message>
        <source>Частота</source>
        <translation>Частота</translation>
    </message>
    <message>
        <source>Примітки</source>
        <translation>Примітки</translation>
    </message>
    <message>
        <source>Час створення</source>
        <translation>Час створення</translation>
    </message>
    <message>
        <source>Пеленг</source>
        <translation>Пеленг</translation>
    </message>
    <message>
        <source>Приміткі</source>
        <translation>Примітки</translation>
    </message>
    <message>
        <source>Широта</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>Довгота</source>
        <translation>Довгота</translation>
    </message>
    <message>
        <source>Дата створення</source>
        <translation>Дата створення</translation>
    </message>
    <message>
        <source>Кількість З-к по П1</source>
        <translation>Кількість З-к по П1</translation>
    </message>
    <message>
        <source>Кількість З-к по П2</source>
        <translation>Кількість З-к по П2</translation>
    </message>
    <message>
        <source>АРМ1</source>
        <translation>АРМ1</translation>
    </message>
    <message>
        <source>АРМ2</source>
        <translation>АРМ2</translation>
    </message>
    <message>
        <source>Прим.1</source>
        <translation>Прим.1</translation>
    </message>
    <message>
        <source>Прим.2</source>
        <translation>Прим.2</translation>
    </message>
    <message>
        <source>Пеленег1</source>
        <translation>Пеленг1</translation>
    </message>
    <message>
        <source>Пеленег2</source>
        <translation>Пеленг2</translation>
    </message>
    <message>
        <source>Комплекс1</source>
        <translation>Комплекс1</translation>
    </message>
    <message>
        <source>Комплекс2</source>
        <translation>Комплекс2</translation>
    </message>
</context>
<context>
    <name>MapExport</name>
    <message>
        <source>Cannot write &quot;%1&quot;: %2</source>
        <translation>Не вдалося записати &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the map is not drawn yet</source>
        <translation>мапу ще не намальовано</translation>
    </message>
    <message>
        <source>the image could not be encoded</source>
        <translation>зображення не вдалося закодувати</translation>
    </message>
    <message>
        <source>the name must end in .geojson, .json, .kml, .kmz or .csv</source>
        <translation>назва має закінчуватися на .geojson, .json, .kml, .kmz або .csv</translation>
    </message>
    <message>
        <source>too many files for a ZIP archive</source>
        <translation>забагато файлів для архіву ZIP</translation>
    </message>
    <message>
        <source>the file would be larger than 4 GB</source>
        <translation>файл був би більшим за 4 ГБ</translation>
    </message>
</context>
<context>
    <name>MapExportKml</name>
    <message>
        <source>Станції</source>
        <translation>Станції</translation>
    </message>
    <message>
        <source>Пеленги</source>
        <translation>Пеленги</translation>
    </message>
    <message>
        <source>Засічки</source>
        <translation>Засічки</translation>
    </message>
    <message>
        <source>Оцінка місця</source>
        <translation>Оцінка місця</translation>
    </message>
</context>
<context>
    <name>MapSnapshot</name>
    <message numerus="yes">
        <source>The file is written without %n station marker(s) at a position no map can show (not a number, beyond a pole or beyond 180°).</source>
        <translation>
            <numerusform>Файл записано без %n маркера станції з положенням, якого не може показати жодна мапа (не число, за полюсом або за 180°).</numerusform>
            <numerusform>Файл записано без %n маркерів станцій з положенням, якого не може показати жодна мапа (не число, за полюсом або за 180°).</numerusform>
            <numerusform>Файл записано без %n маркерів станцій з положенням, якого не може показати жодна мапа (не число, за полюсом або за 180°).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ServerPasswordCheck</name>
    <message>
        <source>The server&apos;s password check gave no verdict: &quot;%1&quot;</source>
        <translation>Перевірка пароля на сервері не дала відповіді: &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Error while connecting to:<byte value="xd"/>Server: </source>
        <translation>Помилка під час підключення до:<byte value="xd"/>Сервер: </translation>
    </message>
    <message>
        <source><byte value="xd"/>Port: </source>
        <translation><byte value="xd"/>Порт: </translation>
    </message>
    <message>
        <source><byte value="xd"/>Database: </source>
        <translation><byte value="xd"/>База даних: </translation>
    </message>
    <message>
        <source><byte value="xd"/>Message: </source>
        <translation><byte value="xd"/>Повідомлення: </translation>
    </message>
</context>
<context>
    <name>TBCrypt</name>
    <message>
        <source>Invalid base64 hash string</source>
        <translation>Недійсний рядок хешу base64</translation>
    </message>
    <message>
        <source>Could not generate a random salt</source>
        <translation>Не вдалося створити випадкову сіль</translation>
    </message>
    <message>
        <source>Invalid length</source>
        <translation>Недопустима довжина</translation>
    </message>
    <message>
        <source>BCrypt cost factor must be between 4..31 (%1)</source>
        <translation>Коефіцієнт вартості BCrypt має бути в межах 4..31 (%1)</translation>
    </message>
    <message>
        <source>Key must be between 0 and 72 bytes long (%1)</source>
        <translation>Довжина ключа має бути від 0 до 72 байтів (%1)</translation>
    </message>
    <message>
        <source>Salt must be 16 bytes</source>
        <translation>Сіль має складатися з 16 байтів</translation>
    </message>
</context>
<context>
    <name>TBearingRangeReader</name>
    <message>
        <source>The bearings of the range came with an unexpected set of columns.</source>
        <translation>Пеленги діапазону надійшли з неочікуваним набором стовпців.</translation>
    </message>
    <message>
        <source>The date range of the bearings is not valid.</source>
        <translation>Діапазон дат пеленгів недійсний.</translation>
    </message>
    <message>
        <source>The chosen days hold %1 bearings, more than the %2 this workstation loads at once. Choose fewer days.</source>
        <translation>Вибрані дні містять %1 пеленгів, більше ніж %2, які це робоче місце завантажує за раз. Виберіть менше днів.</translation>
    </message>
</context>
<context>
    <name>TCommandBrowser</name>
    <message>
        <source>&quot;%1&quot; is empty: enter a date</source>
        <translation>&quot;%1&quot; не задано: введіть дату</translation>
    </message>
    <message>
        <source>Error while fetching &quot;commands&quot;:<byte value="xd"/></source>
        <translation>Помилка під час отримання &quot;команд&quot;:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while fetching Commands:<byte value="xd"/></source>
        <translation>Помилка під час отримання команд:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while fetching Lodvars:<byte value="xd"/></source>
        <translation>Помилка під час отримання пеленгів:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while fetching &quot;intersections&quot;:<byte value="xd"/></source>
        <translation>Помилка під час отримання &quot;засічок&quot;:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Оновлення команд…</source>
        <translation>Оновлення команд…</translation>
    </message>
    <message>
        <source>Завантаження пеленгів…</source>
        <translation>Завантаження пеленгів…</translation>
    </message>
    <message>
        <source>Завантаження засічок…</source>
        <translation>Завантаження засічок…</translation>
    </message>
</context>
<context>
    <name>TDbConnection</name>
    <message>
        <source>out of memory</source>
        <translation>бракує пам&apos;яті</translation>
    </message>
    <message>
        <source>The connection gave up waiting for the database server: it was stopped.</source>
        <translation>З&apos;єднання перестало чекати на сервер бази даних: його зупинено.</translation>
    </message>
    <message>
        <source>The database server did not answer within %1 s; the statement was cancelled and the connection closed.</source>
        <translation>Сервер бази даних не відповів протягом %1 с; запит скасовано, а з&apos;єднання закрито.</translation>
    </message>
</context>
<context>
    <name>TDbQuery</name>
    <message>
        <source>the result has no column &quot;%1&quot;</source>
        <translation>результат не має стовпця &quot;%1&quot;</translation>
    </message>
    <message>
        <source>column &quot;%1&quot; is of type %2, expected %3</source>
        <translation>стовпець &quot;%1&quot; має тип %2, очікувався %3</translation>
    </message>
    <message>
        <source>the statement returns no rows</source>
        <translation>запит не повертає рядків</translation>
    </message>
    <message>
        <source>the detail field &quot;%1&quot; is not a column of the result</source>
        <translation>підпорядковане поле &quot;%1&quot; не є стовпцем результату</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos;: a text value cannot hold the character NUL</source>
        <translation>Параметр &apos;%1&apos;: текстове значення не може містити символ NUL</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos;: invalid date-time value</source>
        <translation>Параметр &apos;%1&apos;: недійсне значення дати й часу</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos;: invalid date value</source>
        <translation>Параметр &apos;%1&apos;: недійсне значення дати</translation>
    </message>
    <message>
        <source>%1 is not a valid integer value</source>
        <translation>%1 не є допустимим цілим числом</translation>
    </message>
    <message>
        <source>%1 is out of the range of a 32-bit integer (field %2)</source>
        <translation>%1 виходить за межі 32-бітного цілого числа (поле %2)</translation>
    </message>
    <message>
        <source>%1 is not a valid floating point value</source>
        <translation>%1 не є допустимим дробовим числом</translation>
    </message>
    <message>
        <source>%1 is not a valid date and time</source>
        <translation>%1 не є допустимими датою й часом</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>Неможливо виконати цю дію із закритим набором даних</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos; not found</source>
        <translation>Параметр &apos;%1&apos; не знайдено</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found</source>
        <translation>Поле &apos;%1&apos; не знайдено</translation>
    </message>
    <message>
        <source>no connection</source>
        <translation>немає з&apos;єднання</translation>
    </message>
    <message>
        <source>MasterFields and DetailFields do not match</source>
        <translation>MasterFields і DetailFields не відповідають одне одному</translation>
    </message>
</context>
<context>
    <name>TDbRowSet</name>
    <message>
        <source>The result is too large to be held (%1 bytes)</source>
        <translation>Результат завеликий, щоб його утримати (%1 байтів)</translation>
    </message>
</context>
<context>
    <name>TFixModel</name>
    <message>
        <source>Немає оцінки: </source>
        <translation>Немає оцінки: </translation>
    </message>
    <message>
        <source>Оцінка: %1°, %2°; еліпс %3 %: %4 × %5 м, вісь %6°; пеленгів: %7</source>
        <translation>Оцінка: %1°, %2°; еліпс %3 %: %4 × %5 м, вісь %6°; пеленгів: %7</translation>
    </message>
    <message>
        <source>пеленг або параметр має неприпустиме значення</source>
        <translation>пеленг або параметр має неприпустиме значення</translation>
    </message>
    <message>
        <source>менше двох різних станцій</source>
        <translation>менше двох різних станцій</translation>
    </message>
    <message>
        <source>пеленги паралельні або майже паралельні</source>
        <translation>пеленги паралельні або майже паралельні</translation>
    </message>
    <message>
        <source>пеленги перетинаються позаду станцій</source>
        <translation>пеленги перетинаються позаду станцій</translation>
    </message>
    <message>
        <source>обчислення не збіглося</source>
        <translation>обчислення не збіглося</translation>
    </message>
    <message>
        <source>пеленги розходяться більше, ніж дозволяє їхнє СКВ</source>
        <translation>пеленги розходяться більше, ніж дозволяє їхнє СКВ</translation>
    </message>
    <message>
        <source>невідома причина</source>
        <translation>невідома причина</translation>
    </message>
    <message>
        <source>викид</source>
        <translation>викид</translation>
    </message>
    <message>
        <source>Пеленг</source>
        <translation>Пеленг</translation>
    </message>
    <message>
        <source>Нев&apos;язка</source>
        <translation>Нев&apos;язка</translation>
    </message>
    <message>
        <source>Викид</source>
        <translation>Викид</translation>
    </message>
</context>
<context>
    <name>TGrid</name>
    <message>
        <source>Закрити панель пошуку (Esc)</source>
        <translation>Закрити панель пошуку (Esc)</translation>
    </message>
    <message>
        <source>Введіть текст для пошуку...</source>
        <translation>Введіть текст для пошуку...</translation>
    </message>
    <message>
        <source>Очистити</source>
        <translation>Очистити</translation>
    </message>
</context>
<context>
    <name>TGridColumnsModel</name>
    <message>
        <source>The grid has no column of the field &quot;%1&quot;</source>
        <translation>Таблиця не має стовпця поля &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>TGridHeaderMenu</name>
    <message>
        <source>Сортувати за зростанням</source>
        <translation>Сортувати за зростанням</translation>
    </message>
    <message>
        <source>Сортувати за спаданням</source>
        <translation>Сортувати за спаданням</translation>
    </message>
    <message>
        <source>Скасувати сортування</source>
        <translation>Скасувати сортування</translation>
    </message>
    <message>
        <source>Розгрупувати за цим стовпцем</source>
        <translation>Розгрупувати за цим стовпцем</translation>
    </message>
    <message>
        <source>Групувати за цим стовпцем</source>
        <translation>Групувати за цим стовпцем</translation>
    </message>
    <message>
        <source>Скасувати групування</source>
        <translation>Скасувати групування</translation>
    </message>
    <message>
        <source>Приховати цей стовпець</source>
        <translation>Приховати цей стовпець</translation>
    </message>
    <message>
        <source>Стовпці</source>
        <translation>Стовпці</translation>
    </message>
</context>
<context>
    <name>TGroupByBox</name>
    <message>
        <source>Перетягніть сюди заголовок стовпця, щоб групувати за ним</source>
        <translation>Перетягніть сюди заголовок стовпця, щоб групувати за ним</translation>
    </message>
    <message>
        <source>Перетягніть сюди заголовок стовпця для групування</source>
        <translation>Перетягніть сюди заголовок стовпця для групування</translation>
    </message>
    <message>
        <source>Розгрупувати</source>
        <translation>Розгрупувати</translation>
    </message>
    <message>
        <source>Скасувати групування</source>
        <translation>Скасувати групування</translation>
    </message>
</context>
<context>
    <name>TGroupingModel</name>
    <message>
        <source>(порожньо)</source>
        <translation>(порожньо)</translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>Unable to write to %1</source>
        <translation>Не вдалося записати до %1</translation>
    </message>
</context>
<context>
    <name>TLanguageSwitch</name>
    <message>
        <source>The texts of this language could not be loaded.</source>
        <translation>Не вдалося завантажити тексти цієї мови.</translation>
    </message>
    <message>
        <source>The language is changed, but it cannot be remembered for the next start:<byte value="xd"/></source>
        <translation>Мову змінено, але її не вдається запам&apos;ятати для наступного запуску:<byte value="xd"/></translation>
    </message>
</context>
<context>
    <name>TLiveBadge</name>
    <message>
        <source>Нові рядки вище видимої частини: перейти до них</source>
        <translation>Нові рядки вище видимої частини: перейти до них</translation>
    </message>
    <message>
        <source>Нові рядки нижче видимої частини: перейти до них</source>
        <translation>Нові рядки нижче видимої частини: перейти до них</translation>
    </message>
    <message>
        <source>▲ нові: %1</source>
        <translation>▲ нові: %1</translation>
    </message>
    <message>
        <source>▼ нові: %1</source>
        <translation>▼ нові: %1</translation>
    </message>
</context>
<context>
    <name>TLiveRefresh</name>
    <message>
        <source>Автооновлення: очікування сервера бази даних…</source>
        <translation>Автооновлення: очікування сервера бази даних…</translation>
    </message>
    <message>
        <source>Автооновлення: зміни не прочитано (%1)</source>
        <translation>Автооновлення: зміни не прочитано (%1)</translation>
    </message>
    <message>
        <source>Нові рядки: +%1</source>
        <translation>Нові рядки: +%1</translation>
    </message>
</context>
<context>
    <name>TLiveWorker</name>
    <message>
        <source>The live mode&apos;s connection to the database server is not ready.</source>
        <translation>З&apos;єднання автооновлення із сервером бази даних не готове.</translation>
    </message>
</context>
<context>
    <name>TLodvarConnection</name>
    <message>
        <source>DB settings file %1 for alias %2 cannot be read.</source>
        <translation>Файл налаштувань БД %1 для псевдоніма %2 неможливо прочитати.</translation>
    </message>
    <message>
        <source>DB settings file %1 for alias %2: target_session_attrs must be one of %3, not %4.</source>
        <translation>Файл налаштувань БД %1 для псевдоніма %2: target_session_attrs має бути одним із %3, а не %4.</translation>
    </message>
    <message>
        <source>DB settings file %1 for alias %2 not found.</source>
        <translation>Файл налаштувань БД %1 для псевдоніма %2 не знайдено.</translation>
    </message>
    <message>
        <source>Error in LoadByAlias: </source>
        <translation>Помилка в LoadByAlias: </translation>
    </message>
    <message>
        <source> on port </source>
        <translation> на порту </translation>
    </message>
    <message>
        <source>PostgreSQL Server: could not connect to  </source>
        <translation>Сервер PostgreSQL: не вдалося підключитися до  </translation>
    </message>
</context>
<context>
    <name>TMapExportDialogs</name>
    <message>
        <source>Nothing to export: the map shows no stations, bearings or intersections.</source>
        <translation>Нічого експортувати: на мапі немає станцій, пеленгів чи засічок.</translation>
    </message>
    <message>
        <source>Експорт</source>
        <translation>Експорт</translation>
    </message>
    <message>
        <source>Зберегти зображення</source>
        <translation>Зберегти зображення</translation>
    </message>
    <message>
        <source>Зберегти мапу, як її видно, у файл PNG</source>
        <translation>Зберегти мапу, як її видно, у файл PNG</translation>
    </message>
    <message>
        <source>Error while exporting the map:<byte value="xd"/></source>
        <translation>Помилка під час експорту мапи:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while saving the map image:<byte value="xd"/></source>
        <translation>Помилка під час збереження зображення мапи:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Зберегти показане на мапі у файл GeoJSON, KML, KMZ або CSV</source>
        <translation>Зберегти показане на мапі у файл GeoJSON, KML, KMZ або CSV</translation>
    </message>
</context>
<context>
    <name>TMapOverlays</name>
    <message>
        <source>Error while creating Units&apos; markers: <byte value="xd"/></source>
        <translation>Помилка під час створення маркерів станцій: <byte value="xd"/></translation>
    </message>
    <message>
        <source>Пеленг:</source>
        <translation>Пеленг:</translation>
    </message>
    <message>
        <source>1 selected row could not be drawn: no position or bearing.</source>
        <translation>1 вибраний рядок не вдалося показати: немає положення або пеленга.</translation>
    </message>
    <message>
        <source>%1 selected rows could not be drawn: no position or bearing.</source>
        <translation>Не вдалося показати вибраних рядків: %1 (немає положення або пеленга).</translation>
    </message>
    <message>
        <source>Пеленгів: %L1</source>
        <translation>Пеленгів: %L1</translation>
    </message>
    <message>
        <source>Пеленгів на мапі: %L1 — показано растром</source>
        <translation>Пеленгів на мапі: %L1 — показано растром</translation>
    </message>
</context>
<context>
    <name>TMbTiles</name>
    <message>
        <source>does not exist</source>
        <translation>не існує</translation>
    </message>
    <message>
        <source>is no file</source>
        <translation>не є файлом</translation>
    </message>
    <message>
        <source>cannot be read: no permission</source>
        <translation>неможливо прочитати: немає дозволу</translation>
    </message>
    <message>
        <source>is not an MBTiles archive (its tiles table lacks zoom_level, tile_column, tile_row or tile_data)</source>
        <translation>не є архівом MBTiles (його таблиці tiles бракує zoom_level, tile_column, tile_row або tile_data)</translation>
    </message>
    <message>
        <source>holds vector tiles (pbf); the map shows raster tiles (PNG, JPEG or WebP) only</source>
        <translation>містить векторні тайли (pbf); мапа показує лише растрові тайли (PNG, JPEG або WebP)</translation>
    </message>
    <message>
        <source>cannot be read: no answer within %1 s</source>
        <translation>неможливо прочитати: немає відповіді протягом %1 с</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>неможливо прочитати: %1</translation>
    </message>
    <message>
        <source>is not an MBTiles archive (not an SQLite database)</source>
        <translation>не є архівом MBTiles (не база даних SQLite)</translation>
    </message>
    <message>
        <source>is not an MBTiles archive (it has no tiles table)</source>
        <translation>не є архівом MBTiles (у ньому немає таблиці tiles)</translation>
    </message>
    <message>
        <source>holds no tiles</source>
        <translation>не містить тайлів</translation>
    </message>
</context>
<context>
    <name>TNetworkExports</name>
    <message>
        <source>Nothing to write</source>
        <translation>Немає чого записати</translation>
    </message>
</context>
<context>
    <name>TNetworkLoader</name>
    <message>
        <source>Not enough memory for the bearings of the range</source>
        <translation>Бракує пам&apos;яті для пеленгів періоду</translation>
    </message>
</context>
<context>
    <name>TNetworkView</name>
    <message>
        <source>Без частоти</source>
        <translation>Без частоти</translation>
    </message>
    <message>
        <source>КХ (до 30 МГц)</source>
        <translation>КХ (до 30 МГц)</translation>
    </message>
    <message>
        <source>УКХ (30–300 МГц)</source>
        <translation>УКХ (30–300 МГц)</translation>
    </message>
    <message>
        <source>ДМХ (від 300 МГц)</source>
        <translation>ДМХ (від 300 МГц)</translation>
    </message>
    <message>
        <source>Мережа: прочитано %L1 з %L2 пеленгів…</source>
        <translation>Мережа: прочитано %L1 з %L2 пеленгів…</translation>
    </message>
    <message>
        <source>Мережа: прочитано %L1 пеленгів, лічу лінії й засічки…</source>
        <translation>Мережа: прочитано %L1 пеленгів, лічу лінії й засічки…</translation>
    </message>
    <message>
        <source>Відтворити</source>
        <translation>Відтворити</translation>
    </message>
    <message>
        <source>PNG мережі</source>
        <translation>PNG мережі</translation>
    </message>
    <message>
        <source>Зберегти мережу, як її видно на мапі, у PNG</source>
        <translation>Зберегти мережу, як її видно на мапі, у PNG</translation>
    </message>
    <message>
        <source>GeoJSON щільності</source>
        <translation>GeoJSON щільності</translation>
    </message>
    <message>
        <source>Зберегти комірки щільності засічок понад поріг у GeoJSON</source>
        <translation>Зберегти комірки щільності засічок понад поріг у GeoJSON</translation>
    </message>
    <message>
        <source>Мережа</source>
        <translation>Мережа</translation>
    </message>
    <message>
        <source>Показати мережу</source>
        <translation>Показати мережу</translation>
    </message>
    <message>
        <source>Усі пеленги за період дат на мапі, з їхніми засічками</source>
        <translation>Усі пеленги за період дат на мапі, з їхніми засічками</translation>
    </message>
    <message>
        <source>Щільність засічок</source>
        <translation>Щільність засічок</translation>
    </message>
    <message>
        <source>Станції</source>
        <translation>Станції</translation>
    </message>
    <message>
        <source>Діапазони</source>
        <translation>Діапазони</translation>
    </message>
    <message>
        <source>Час доби</source>
        <translation>Час доби</translation>
    </message>
    <message>
        <source>Часове вікно</source>
        <translation>Часове вікно</translation>
    </message>
    <message>
        <source>Кінець часового вікна</source>
        <translation>Кінець часового вікна</translation>
    </message>
    <message>
        <source>Вікно, год</source>
        <translation>Вікно, год</translation>
    </message>
    <message>
        <source>Choose the first and the last date of the range</source>
        <translation>Оберіть першу й останню дату періоду</translation>
    </message>
    <message>
        <source>Мережа: читаю пеленги за %1–%2…</source>
        <translation>Мережа: читаю пеленги за %1–%2…</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Мережа: %L1 пеленгів</source>
        <translation>Мережа: %L1 пеленгів</translation>
    </message>
    <message>
        <source>Мережа: показано %L1 з %L2 пеленгів</source>
        <translation>Мережа: показано %L1 з %L2 пеленгів</translation>
    </message>
    <message>
        <source>, %L1 засічок</source>
        <translation>, %L1 засічок</translation>
    </message>
    <message>
        <source> (не всі: їх забагато)</source>
        <translation> (не всі: їх забагато)</translation>
    </message>
    <message>
        <source>; %L1 пеленгів пропущено (немає станції або хибні дані)</source>
        <translation>; %L1 пеленгів пропущено (немає станції або хибні дані)</translation>
    </message>
    <message>
        <source>; вікно %1 – %2</source>
        <translation>; вікно %1 – %2</translation>
    </message>
    <message>
        <source>Щільність засічок, на км²</source>
        <translation>Щільність засічок, на км²</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; Пеленг: &lt;b&gt;%2&lt;/b&gt;°&lt;br&gt;Пеленгів: %L3&lt;br&gt;Останній: %4</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; Пеленг: &lt;b&gt;%2&lt;/b&gt;°&lt;br&gt;Пеленгів: %L3&lt;br&gt;Останній: %4</translation>
    </message>
    <message>
        <source>Щільність: &lt;b&gt;%1&lt;/b&gt; засічок на км²&lt;br&gt;Засічок у комірці: %L2</source>
        <translation>Щільність: &lt;b&gt;%1&lt;/b&gt; засічок на км²&lt;br&gt;Засічок у комірці: %L2</translation>
    </message>
    <message>
        <source>Мережа: зберігаю %1…</source>
        <translation>Мережа: зберігаю %1…</translation>
    </message>
    <message>
        <source>Зображення PNG (*.png)</source>
        <translation>Зображення PNG (*.png)</translation>
    </message>
    <message>
        <source>Поріг щільності, засічок на км²:</source>
        <translation>Поріг щільності, засічок на км²:</translation>
    </message>
    <message>
        <source>GeoJSON (*.geojson)</source>
        <translation>GeoJSON (*.geojson)</translation>
    </message>
    <message>
        <source>Растр для великих виборок</source>
        <translation>Растр для великих виборок</translation>
    </message>
    <message>
        <source>Велику виборку пеленгів команди малювати на мапі растром, а не лінією на пеленг</source>
        <translation>Велику виборку пеленгів команди малювати на мапі растром, а не лінією на пеленг</translation>
    </message>
    <message>
        <source>; нових: +%L1</source>
        <translation>; нових: +%L1</translation>
    </message>
    <message>
        <source>Мережа: нові пеленги не прочитано: %1</source>
        <translation>Мережа: нові пеленги не прочитано: %1</translation>
    </message>
    <message>
        <source>Error while fetching the bearings of the range:<byte value="xd"/></source>
        <translation>Помилка читання пеленгів діапазону:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Error while exporting the network:<byte value="xd"/>the map has no view yet</source>
        <translation>Помилка експорту мережі:<byte value="xd"/>мапа ще не показала жодного виду</translation>
    </message>
</context>
<context>
    <name>TNullableDateEdit</name>
    <message>
        <source>(не задано)</source>
        <translation>(не задано)</translation>
    </message>
</context>
<context>
    <name>TScriptSink</name>
    <message>
        <source>the script could not be written: %1</source>
        <translation>сценарій не вдалося записати: %1</translation>
    </message>
</context>
<context>
    <name>TSecureBytes</name>
    <message>
        <source>Secure buffer overflow (%1 &gt; %2)</source>
        <translation>Переповнення захищеного буфера (%1 &gt; %2)</translation>
    </message>
</context>
<context>
    <name>TSelectionRaster</name>
    <message>
        <source>Пеленгів на цій лінії: %L1</source>
        <translation>Пеленгів на цій лінії: %L1</translation>
    </message>
</context>
<context>
    <name>TServerStatus</name>
    <message>
        <source>Сервер: %1 (резервний)</source>
        <translation>Сервер: %1 (резервний)</translation>
    </message>
    <message>
        <source>Сервер: %1</source>
        <translation>Сервер: %1</translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>Cannot open the lock file %1</source>
        <translation>Не вдається відкрити файл блокування %1</translation>
    </message>
    <message>
        <source>Cannot lock the file %1</source>
        <translation>Не вдається заблокувати файл %1</translation>
    </message>
    <message>
        <source>System Error.  Code: %1.<byte value="xd"/>
%2</source>
        <translation>Системна помилка.  Код: %1.<byte value="xd"/>
%2</translation>
    </message>
</context>
<context>
    <name>TTileArchiveControl</name>
    <message>
        <source>Мапа</source>
        <translation>Мапа</translation>
    </message>
    <message>
        <source>Офлайн-мапа</source>
        <translation>Офлайн-мапа</translation>
    </message>
    <message>
        <source>Відкрити архів тайлів MBTiles: детальна мапа без інтернету</source>
        <translation>Відкрити архів тайлів MBTiles: детальна мапа без інтернету</translation>
    </message>
    <message>
        <source>Error while opening the tile archive:<byte value="xd"/></source>
        <translation>Помилка під час відкриття архіву тайлів:<byte value="xd"/></translation>
    </message>
    <message>
        <source>the archive&apos;s path is longer than %1 characters</source>
        <translation>шлях до архіву довший за %1 символів</translation>
    </message>
    <message>
        <source>The tile archive is shown, but it cannot be remembered for the next start:<byte value="xd"/></source>
        <translation>Архів тайлів показано, але його не вдається запам&apos;ятати для наступного запуску:<byte value="xd"/></translation>
    </message>
    <message>
        <source>The tile archive is no longer available:<byte value="xd"/>%1<byte value="xd"/>The map goes on without it.</source>
        <translation>Архів тайлів більше не доступний:<byte value="xd"/>%1<byte value="xd"/>Мапа працює далі без нього.</translation>
    </message>
    <message>
        <source>MBTiles (*.mbtiles);;Усі файли (*)</source>
        <translation>MBTiles (*.mbtiles);;Усі файли (*)</translation>
    </message>
</context>
<context>
    <name>TWebMapView</name>
    <message>
        <source>Базова мапа</source>
        <translation>Базова мапа</translation>
    </message>
    <message>
        <source>Онлайн-мапа</source>
        <translation>Онлайн-мапа</translation>
    </message>
    <message>
        <source>МРПК</source>
        <translation>МРПК</translation>
    </message>
    <message>
        <source>ще %1</source>
        <translation>ще %1</translation>
    </message>
</context>
<context>
    <name>Tdm</name>
    <message>
        <source>Authorization Error:</source>
        <translation>Помилка авторизації:</translation>
    </message>
    <message>
        <source>Can not create Directory:<byte value="xd"/></source>
        <translation>Не вдалося створити каталог:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Не удалось определить имя компьютера</source>
        <translation>Не вдалося визначити ім&apos;я комп&apos;ютера</translation>
    </message>
</context>
<context>
    <name>TfrmLogin</name>
    <message>
        <source>Provide Username and Password:</source>
        <translation>Введіть ім&apos;я користувача та пароль:</translation>
    </message>
    <message>
        <source>Логін:</source>
        <translation>Логін:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Показати пароль</source>
        <translation>Показати пароль</translation>
    </message>
    <message>
        <source>Login...</source>
        <translation>Увійти...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>Can not find INI file: </source>
        <translation>Не вдалося знайти файл INI: </translation>
    </message>
    <message>
        <source>Provide UserName.</source>
        <translation>Введіть ім&apos;я користувача.</translation>
    </message>
    <message>
        <source>Username: <byte value="xd"/></source>
        <translation>Користувача: <byte value="xd"/></translation>
    </message>
    <message>
        <source><byte value="xd"/> not found.</source>
        <translation><byte value="xd"/> не знайдено.</translation>
    </message>
    <message>
        <source>Wrong password.</source>
        <translation>Неправильний пароль.</translation>
    </message>
    <message>
        <source>Database Error:</source>
        <translation>Помилка бази даних:</translation>
    </message>
    <message>
        <source>DB Error:</source>
        <translation>Помилка БД:</translation>
    </message>
    <message>
        <source>Setup IDB Connection and select it.</source>
        <translation>Налаштуйте з&apos;єднання з IDB і виберіть його.</translation>
    </message>
    <message>
        <source><byte value="xd"/> Port: </source>
        <translation><byte value="xd"/> Порт: </translation>
    </message>
    <message>
        <source>PostgreSQL Server&apos;s port could not be reached.</source>
        <translation>Не вдалося досягти порту сервера PostgreSQL.</translation>
    </message>
    <message>
        <source><byte value="xd"/> Server: </source>
        <translation><byte value="xd"/> Сервер: </translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Початкова дата</source>
        <translation>Початкова дата</translation>
    </message>
    <message>
        <source>Кінцева дата</source>
        <translation>Кінцева дата</translation>
    </message>
    <message>
        <source>Lodvar</source>
        <translation>Lodvar</translation>
    </message>
    <message>
        <source>Оновити</source>
        <translation>Оновити</translation>
    </message>
    <message>
        <source>Центрувати мапу</source>
        <translation>Центрувати мапу</translation>
    </message>
    <message>
        <source>Команди-Пеленги-Засічки</source>
        <translation>Команди-Пеленги-Засічки</translation>
    </message>
    <message>
        <source>Налаштування</source>
        <translation>Налаштування</translation>
    </message>
    <message>
        <source>Групування команд</source>
        <translation>Групування команд</translation>
    </message>
    <message>
        <source>Групування пеленгів</source>
        <translation>Групування пеленгів</translation>
    </message>
    <message>
        <source>Групування засічок</source>
        <translation>Групування засічок</translation>
    </message>
    <message>
        <source>Команди</source>
        <translation>Команди</translation>
    </message>
    <message>
        <source>Всі команди</source>
        <translation>Всі команди</translation>
    </message>
    <message>
        <source>Команди із пеленгами</source>
        <translation>Команди із пеленгами</translation>
    </message>
    <message>
        <source>Команди без пеленгів</source>
        <translation>Команди без пеленгів</translation>
    </message>
    <message>
        <source>Пеленги</source>
        <translation>Пеленги</translation>
    </message>
    <message>
        <source>Відстань пеленга</source>
        <translation>Відстань пеленга</translation>
    </message>
    <message>
        <source>Засічки</source>
        <translation>Засічки</translation>
    </message>
    <message>
        <source>Показати МРПК</source>
        <translation>Показати МРПК</translation>
    </message>
    <message>
        <source>Інфо маркерів</source>
        <translation>Інфо маркерів</translation>
    </message>
    <message>
        <source>Мова</source>
        <translation>Мова</translation>
    </message>
    <message>
        <source>Автооновлення</source>
        <translation>Автооновлення</translation>
    </message>
    <message>
        <source>Команди:</source>
        <translation>Команди:</translation>
    </message>
    <message>
        <source>Пеленги:</source>
        <translation>Пеленги:</translation>
    </message>
    <message>
        <source>Засічки:</source>
        <translation>Засічки:</translation>
    </message>
    <message>
        <source>&lt;Немає даних&gt;</source>
        <translation>&lt;Немає даних&gt;</translation>
    </message>
</context>
<context>
    <name>uUtils</name>
    <message>
        <source>Stored-password cipher failed: %1</source>
        <translation>Збій шифру збереженого пароля: %1</translation>
    </message>
</context>
</TS>

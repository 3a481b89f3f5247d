<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AmplFilterWidget</name>
    <message>
        <source>Ampl</source>
        <translation>Ампл</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Boiler</source>
        <translation>Котлом</translation>
    </message>
    <message>
        <source>Can not write the shift file %1: the shift changes are not saved.</source>
        <translation>Не удается записать файл сведения %1: изменения сведения не сохранены.</translation>
    </message>
    <message>
        <source>Generator</source>
        <translation>Дизелем</translation>
    </message>
    <message>
        <source>Wagon orientation</source>
        <translation>Ориентация вагона</translation>
    </message>
    <message>
        <source>Notebook</source>
        <translation>Записная Книжка</translation>
    </message>
    <message>
        <source>The notebook of this recording could not be read; the recording is open without it.</source>
        <translation>Записную книжку этой записи прочитать не удалось; запись открыта без неё.</translation>
    </message>
    <message>
        <source>%1 records of the notebook could not be read and are not shown:</source>
        <translation>Не удалось прочитать записи записной книжки (%1); они не показаны:</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание записи</translation>
    </message>
    <message>
        <source>1 text of the recording&apos;s description is not valid UTF-8 and is shown with replacement characters:</source>
        <translation>Один текст описания записи не является допустимым UTF-8 и показан с символами замены:</translation>
    </message>
    <message numerus="yes">
        <source>%n texts of the recording&apos;s description are not valid UTF-8 and are shown with replacement characters:</source>
        <translation>
            <numerusform>%n текст описания записи не является допустимым UTF-8 и показан с символами замены:</numerusform>
            <numerusform>%n текста описания записи не являются допустимым UTF-8 и показаны с символами замены:</numerusform>
            <numerusform>%n текстов описания записи не являются допустимым UTF-8 и показаны с символами замены:</numerusform>
        </translation>
    </message>
    <message>
        <source>1 text of the recording&apos;s description is too long to show or holds NUL characters, and is shown changed:</source>
        <translation>Один текст описания записи слишком длинный или содержит символы NUL и показан изменённым:</translation>
    </message>
    <message numerus="yes">
        <source>%n texts of the recording&apos;s description are too long to show or hold NUL characters, and are shown changed:</source>
        <translation>
            <numerusform>%n текст описания записи слишком длинный или содержит символы NUL и показан изменённым:</numerusform>
            <numerusform>%n текста описания записи слишком длинные или содержат символы NUL и показаны изменёнными:</numerusform>
            <numerusform>%n текстов описания записи слишком длинные или содержат символы NUL и показаны изменёнными:</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AreaItemWidget</name>
    <message>
        <source>Drag Area</source>
        <translation>Перетащить полосу</translation>
    </message>
    <message>
        <source>Rail Symmetric</source>
        <translation>Симметрично по нитям</translation>
    </message>
    <message>
        <source>ShiftTune</source>
        <translation>Настройка сведения</translation>
    </message>
</context>
<context>
    <name>DataProcessingModeWidget</name>
    <message>
        <source>AbsMax</source>
        <translation>АбсМакс</translation>
    </message>
    <message>
        <source>Front</source>
        <translation>Фронт</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Макс</translation>
    </message>
    <message>
        <source>Raster</source>
        <translation>Растр</translation>
    </message>
</context>
<context>
    <name>DrawDataWidget</name>
    <message>
        <source>Add Note Record</source>
        <translation>Добавить ЗК</translation>
    </message>
    <message>
        <source>Remove Note Record</source>
        <translation>Удалить запись ЗК</translation>
    </message>
</context>
<context>
    <name>HotKeyTuneDlg</name>
    <message>
        <source>Ampl Filter: Decrease</source>
        <translation>Фильтр амплитуды: уменьшить</translation>
    </message>
    <message>
        <source>Ampl Filter: Increase</source>
        <translation>Фильтр амплитуды: увеличить</translation>
    </message>
    <message>
        <source>Ampl Filter: Reset</source>
        <translation>Фильтр амплитуды: сбросить</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Conflict with:</source>
        <translation>Конфликт с:</translation>
    </message>
    <message>
        <source>Draw mode: AbsMax</source>
        <translation>Режим отрисовки: АбсМакс</translation>
    </message>
    <message>
        <source>Draw mode: Front</source>
        <translation>Режим отрисовки: Фронт</translation>
    </message>
    <message>
        <source>Draw mode: Max</source>
        <translation>Режим отрисовки: Макс</translation>
    </message>
    <message>
        <source>Draw mode: Raster</source>
        <translation>Режим отрисовки: Растр</translation>
    </message>
    <message>
        <source>Filter: Rail All</source>
        <translation>Фильтр: обе нити</translation>
    </message>
    <message>
        <source>Filter: Rail Left</source>
        <translation>Фильтр: левая нить</translation>
    </message>
    <message>
        <source>Filter: Rail Right</source>
        <translation>Фильтр: правая нить</translation>
    </message>
    <message>
        <source>Filter: Trend All</source>
        <translation>Фильтр: все направления</translation>
    </message>
    <message>
        <source>Filter: Trend Backward</source>
        <translation>Фильтр: отъезжающие</translation>
    </message>
    <message>
        <source>Filter: Trend Forward</source>
        <translation>Фильтр: наезжающие</translation>
    </message>
    <message>
        <source>Known Data List</source>
        <translation>Список известных записей</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Следующая страница</translation>
    </message>
    <message>
        <source>Open Local Passport</source>
        <translation>Открыть локальный паспорт</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Prev page</source>
        <translation>Предыдущая страница</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shift</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shift Alt.</source>
        <translation>Алт. сведение</translation>
    </message>
    <message>
        <source>Shift Group</source>
        <translation>Груп. сведение</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>Горячие клавиши</translation>
    </message>
    <message>
        <source>Show Notebook</source>
        <translation>Показать ЗК</translation>
    </message>
    <message>
        <source>Show lens</source>
        <translation>Показать лупу</translation>
    </message>
    <message>
        <source>Show shift tune dialog</source>
        <translation>Показать настройку сведения</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Увеличить</translation>
    </message>
</context>
<context>
    <name>KnownDataFilterLineEdit</name>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
</context>
<context>
    <name>KnownDataListDialog</name>
    <message>
        <source>Know Data List</source>
        <translation>Список известных записей</translation>
    </message>
    <message>
        <source>Reading the list of recordings from the data server...</source>
        <translation>Чтение списка записей с сервера данных...</translation>
    </message>
</context>
<context>
    <name>KnownDataModel</name>
    <message>
        <source>%1 recording(s) could not be read and are not listed: %2</source>
        <translation>Записей, которые не удалось прочитать и которые не показаны: %1: %2</translation>
    </message>
    <message>
        <source>Begin</source>
        <translation>Время Начала</translation>
    </message>
    <message>
        <source>Dir Code</source>
        <translation>Код напр.</translation>
    </message>
    <message>
        <source>Dir Name</source>
        <translation>Направление</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Время конца</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Кон. Коорд.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Путь</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Нач. Коорд.</translation>
    </message>
    <message>
        <source>Way Code</source>
        <translation>Код пути</translation>
    </message>
    <message>
        <source>Way name</source>
        <translation>Путь</translation>
    </message>
    <message>
        <source>The data server&apos;s list of recordings could not be read: %1</source>
        <translation>Не удалось прочитать список записей сервера данных: %1</translation>
    </message>
</context>
<context>
    <name>LensUltrasoundDialog</name>
    <message>
        <source>58-1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A-Bars</source>
        <translation>А-столбцы</translation>
    </message>
    <message>
        <source>A-Scan Pos</source>
        <translation>Стробы</translation>
    </message>
    <message>
        <source>Ampl Log</source>
        <translation>Ампл. лог.</translation>
    </message>
    <message>
        <source>HWS Curve</source>
        <translation>Кривая ВРЧ</translation>
    </message>
    <message>
        <source>Lens</source>
        <translation>Лупа</translation>
    </message>
    <message>
        <source>Save Scale</source>
        <translation>Сохранять масштаб</translation>
    </message>
    <message>
        <source>Show Grid</source>
        <translation>Показать сетку</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>AbsMax</source>
        <translation>АбсМакс</translation>
    </message>
    <message>
        <source>Ampl Filter</source>
        <translation>Фильтр амплитуды</translation>
    </message>
    <message>
        <source>Channel Filter</source>
        <translation>Фильтр каналов</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>DataMode</source>
        <translation>Режим данных</translation>
    </message>
    <message>
        <source>Decrease</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Quorvex</source>
        <translation>Quorvex</translation>
    </message>
    <message>
        <source>Edit GetDepth Script</source>
        <translation>Редактировать скрипт глубины</translation>
    </message>
    <message>
        <source>Edit HotKey</source>
        <translation>Горячие клавиши</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Front</source>
        <translation>Фронт</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Increase</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Known Data List</source>
        <translation>Список известных записей</translation>
    </message>
    <message>
        <source>Language...</source>
        <translation>Язык...</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Макс</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Перемещение</translation>
    </message>
    <message>
        <source>Open Local Passport</source>
        <translation>Открыть локальный паспорт</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ориентация вагона</translation>
    </message>
    <message>
        <source>PageNext</source>
        <translation>След. страница</translation>
    </message>
    <message>
        <source>PagePrev</source>
        <translation>Пред. страница</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Rail All</source>
        <translation>Обе нити</translation>
    </message>
    <message>
        <source>Rail Left</source>
        <translation>Левая нить</translation>
    </message>
    <message>
        <source>Rail Right</source>
        <translation>Правая нить</translation>
    </message>
    <message>
        <source>Raster</source>
        <translation>Растр</translation>
    </message>
    <message>
        <source>Recent...</source>
        <translation>Недавние...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Сведение</translation>
    </message>
    <message>
        <source>ShiftAlt</source>
        <translation>Алт. Сведение</translation>
    </message>
    <message>
        <source>ShiftGroup</source>
        <translation>Груп. Сведение</translation>
    </message>
    <message>
        <source>Shifts</source>
        <translation>Сведение</translation>
    </message>
    <message>
        <source>Show All Rails</source>
        <translation>Показать обе нити</translation>
    </message>
    <message>
        <source>Show Left Rail</source>
        <translation>Показать левую нить</translation>
    </message>
    <message>
        <source>Show Right Rail</source>
        <translation>Показать правую нить</translation>
    </message>
    <message>
        <source>ShowLensUS</source>
        <translation>Показать лупу</translation>
    </message>
    <message>
        <source>ShowNotebook</source>
        <translation>Показать ЗК</translation>
    </message>
    <message>
        <source>Switch wagon orientation</source>
        <translation>Сменить ориентацию вагона</translation>
    </message>
    <message>
        <source>Trend All</source>
        <translation>Все направления</translation>
    </message>
    <message>
        <source>Trend Backward</source>
        <translation>Отъезжающие</translation>
    </message>
    <message>
        <source>Trend Forward</source>
        <translation>Наезжающие</translation>
    </message>
    <message>
        <source>TuneShifts</source>
        <translation>Настройка Сведения</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>ZoomIn</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>ZoomOut</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>toolBar_2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ShowVideo</source>
        <translation>Показать видео</translation>
    </message>
</context>
<context>
    <name>MouseKbTuneWidget</name>
    <message>
        <source>ALT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CTRL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LMB</source>
        <translation>ЛКМ</translation>
    </message>
    <message>
        <source>MMB</source>
        <translation>СКМ</translation>
    </message>
    <message>
        <source>RMB</source>
        <translation>ПКМ</translation>
    </message>
    <message>
        <source>SHIFT</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoteRecDialog</name>
    <message>
        <source>Action</source>
        <translation>Тип Осмотра</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Defect Code</source>
        <translation>Код Дефекта</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>Натурный Осмотр</translation>
    </message>
    <message>
        <source>Km</source>
        <translation>км</translation>
    </message>
    <message>
        <source>Notebook Record</source>
        <translation>Запись ЗК</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>Привязка</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Speed Limit</source>
        <translation>Огр. Скорости</translation>
    </message>
    <message>
        <source>Thread</source>
        <translation>Нитка</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>мм</translation>
    </message>
</context>
<context>
    <name>NotebookDialog</name>
    <message>
        <source>Notebook</source>
        <translation>Записная Книжка</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The language will change after you restart the application.</source>
        <translation>Язык будет применен после перезапуска приложения.</translation>
    </message>
</context>
<context>
    <name>ScaleTuneDialog</name>
    <message>
        <source>Tune Scales</source>
        <translation>Настройка масштабов</translation>
    </message>
</context>
<context>
    <name>ScaleWidget</name>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>km</source>
        <translation>км</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>мм</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Can not write the settings file: %1</source>
        <translation>Не удалось записать файл настроек: %1</translation>
    </message>
    <message>
        <source>Drawing</source>
        <translation>Отрисовка</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Настройки</translation>
    </message>
</context>
<context>
    <name>SettingsDrawWidget</name>
    <message>
        <source>(Less: Upper, More: Bottom)</source>
        <translation>(меньшие задержки СВЕРХУ, большие - СНИЗУ)</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Фон</translation>
    </message>
    <message>
        <source>Backward</source>
        <translation>Отъезжающие</translation>
    </message>
    <message>
        <source>C-Scan</source>
        <translation>C-скан</translation>
    </message>
    <message>
        <source>Color C-Scan</source>
        <translation>Цвета C-скана</translation>
    </message>
    <message>
        <source>Color Factor</source>
        <translation>Цветовой коэффициент</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Цвета</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>Пересечение</translation>
    </message>
    <message>
        <source>Dispersion</source>
        <translation>Дисперсия</translation>
    </message>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Наезжающие</translation>
    </message>
    <message>
        <source>Hot</source>
        <translation>Горячий</translation>
    </message>
    <message>
        <source>Invert Delays</source>
        <translation>Инвертировать задержки</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Линии</translation>
    </message>
    <message>
        <source>Magnetic Ampl.</source>
        <translation>Ампл. магнитных</translation>
    </message>
    <message>
        <source>Magnetic Colors Mean</source>
        <translation>Цвета среднего магнитных</translation>
    </message>
    <message>
        <source>Magnetic Desp. Ampl.</source>
        <translation>Ампл. дисперсии магнитных</translation>
    </message>
    <message>
        <source>Magnetic draw mode</source>
        <translation>Режим отрисовки магнитных</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Основной</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>Mean+Disp</source>
        <translation>Среднее+Дисп</translation>
    </message>
    <message>
        <source>Plots</source>
        <translation>Графики</translation>
    </message>
    <message>
        <source>Point Size</source>
        <translation>Размер точки</translation>
    </message>
    <message>
        <source>Show Borders</source>
        <translation>Показывать границы</translation>
    </message>
    <message>
        <source>blocks</source>
        <translation>блоков</translation>
    </message>
    <message>
        <source>magnetic Zero</source>
        <translation>Ноль магнитных</translation>
    </message>
    <message>
        <source>max:</source>
        <translation>макс:</translation>
    </message>
    <message>
        <source>min:</source>
        <translation>мин:</translation>
    </message>
    <message>
        <source>textures</source>
        <translation>текстур</translation>
    </message>
</context>
<context>
    <name>SettingsGeneralWidget</name>
    <message>
        <source> m</source>
        <translation> м</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Move keys</source>
        <translation>Клавиши перемещения</translation>
    </message>
    <message>
        <source>Proxy IP</source>
        <translation>Прокси IP</translation>
    </message>
    <message>
        <source>Proxy port</source>
        <translation>Порт прокси</translation>
    </message>
    <message>
        <source>Scale keys</source>
        <translation>Клавиши масштаба</translation>
    </message>
    <message>
        <source>Scale on Open</source>
        <translation>Масштаб при открытии</translation>
    </message>
    <message>
        <source>Select keys</source>
        <translation>Клавиши выделения</translation>
    </message>
    <message>
        <source>The port is a whole number from 1 to 65535.</source>
        <translation>Порт - целое число от 1 до 65535.</translation>
    </message>
</context>
<context>
    <name>ShiftTuneDialog</name>
    <message>
        <source>Additional line delays</source>
        <translation>Дополнительные линии задержек</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>Полоса</translation>
    </message>
    <message>
        <source>Both Rail</source>
        <translation>Обе нити</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>Delays</source>
        <translation>Задержки</translation>
    </message>
    <message>
        <source>Group shift</source>
        <translation>Групповое сведение</translation>
    </message>
    <message>
        <source>Max:</source>
        <translation>Макс:</translation>
    </message>
    <message>
        <source>Min:</source>
        <translation>Мин:</translation>
    </message>
    <message>
        <source>Shift/Alt.</source>
        <translation>Сведение/Алт.</translation>
    </message>
    <message>
        <source>Tune Area</source>
        <translation>Настройка полосы</translation>
    </message>
</context>
<context>
    <name>ShowVideoDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Видео</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>Above</source>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>Opening %1.</source>
        <translation>Открывается %1.</translation>
    </message>
    <message>
        <source>Close stops the opening.</source>
        <translation>«Закрыть» прерывает открытие.</translation>
    </message>
    <message>
        <source>Below</source>
        <translation>Снизу</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Левая</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правая</translation>
    </message>
    <message>
        <source>The server does not answer</source>
        <translation>Сервер не отвечает</translation>
    </message>
    <message>
        <source>not read</source>
        <translation>не получена</translation>
    </message>
    <message>
        <source>The path coordinate was not read: %1</source>
        <translation>Путевая координата не получена: %1</translation>
    </message>
    <message>
        <source>Some blocks cannot be read: %1</source>
        <translation>Часть блоков не читается: %1</translation>
    </message>
    <message>
        <source>The server sent blocks that cannot be read, in whole or in part: they are drawn grey or without the channels that cannot be read, and each is named once on the standard error stream.</source>
        <translation>Сервер прислал блоки, которые не читаются целиком или частично: они нарисованы серым или без нечитаемых каналов, и каждый один раз назван в стандартном потоке ошибок.</translation>
    </message>
    <message>
        <source>km</source>
        <translation>км</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
    <message>
        <source>mks</source>
        <translation>мкс</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>мм</translation>
    </message>
</context>
<context>
    <name>draw_widget::DrawNotebook</name>
    <message>
        <source>Action</source>
        <translation>Тип Осмотра</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыто</translation>
    </message>
    <message>
        <source>Coordinate</source>
        <translation>Координата</translation>
    </message>
    <message>
        <source>Defect Code</source>
        <translation>Код Дефекта</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Draft</source>
        <translation>Черновик</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>Натурный Осмотр</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Левая</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>Привязка</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Отчет</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правая</translation>
    </message>
    <message>
        <source>Speed Limit</source>
        <translation>Огр. Скорости</translation>
    </message>
    <message>
        <source>Thread</source>
        <translation>Нитка</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
</context>
<context>
    <name>lens::LensUltrasoundDlg</name>
    <message>
        <source>Save error</source>
        <translation>Ошибка сохранения</translation>
    </message>
    <message>
        <source>dB</source>
        <translation>дБ</translation>
    </message>
    <message>
        <source>mks</source>
        <translation>мкс</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>мм</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Jump to mm</source>
        <translation>Перейти к координате, мм</translation>
    </message>
    <message>
        <source>Source data path.</source>
        <translation>Путь к паспорту записи.</translation>
    </message>
</context>
<context>
    <name>notebook::NoteRecDlg</name>
    <message>
        <source>Close</source>
        <translation>Закрыто</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Установленная</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Левая</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правая</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a whole number, so the record cannot be saved.</source>
        <translation>%1: «%2» — не целое число, запись нельзя сохранить.</translation>
    </message>
    <message>
        <source>Saving the record...</source>
        <translation>Запись сохраняется...</translation>
    </message>
    <message>
        <source>%1 cannot be edited here without changing it; it is shown read-only and kept as stored.</source>
        <translation>%1: здесь нельзя изменить без искажения; поле показано только для чтения и сохраняется как было.</translation>
    </message>
</context>
<context>
    <name>notebook::NotebookDlg</name>
    <message>
        <source>Can not add record
Notebook is read-only</source>
        <translation>Не удалось добавить запись
Записная книжка только для чтения</translation>
    </message>
    <message>
        <source>Can not save record</source>
        <translation>Не удалось сохранить запись</translation>
    </message>
    <message>
        <source>The server may have kept the record: the notebook is read again from the server before the record is saved again, so that it is not stored twice.</source>
        <translation>Сервер мог сохранить запись: перед повторным сохранением журнал заново читается с сервера, чтобы запись не сохранилась дважды.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>MakeReport error: The report was written to %1, but no program could open it (%2)</source>
        <translation>Ошибка отчёта: отчёт записан в %1, но ни одна программа не смогла его открыть (%2)</translation>
    </message>
    <message>
        <source>No INCLUDED records</source>
        <translation>Нет записей, включённых в отчёт</translation>
    </message>
    <message>
        <source>xdg-open exited with %1</source>
        <translation>xdg-open завершился с кодом %1</translation>
    </message>
    <message>
        <source>xdg-open was not found</source>
        <translation>xdg-open не найден</translation>
    </message>
    <message>
        <source>xdg-open was stopped by a signal</source>
        <translation>xdg-open остановлен сигналом</translation>
    </message>
</context>
<context>
    <name>notebook::NotebookModel</name>
    <message>
        <source>Action</source>
        <translation>Тип Осмотра</translation>
    </message>
    <message>
        <source>CDR</source>
        <translation>ОДР</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Категория</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыто</translation>
    </message>
    <message>
        <source>Coordinate</source>
        <translation>Координата</translation>
    </message>
    <message>
        <source>Defect Code</source>
        <translation>Код Дефекта</translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>Натурный Осмотр</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Левая</translation>
    </message>
    <message>
        <source>Placement</source>
        <translation>Привязка</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Отчет</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Правая</translation>
    </message>
    <message>
        <source>SDR</source>
        <translation>ДР</translation>
    </message>
    <message>
        <source>Speed Limit</source>
        <translation>Огр. Скорости</translation>
    </message>
    <message>
        <source>Thread</source>
        <translation>Нитка</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
</context>
<context>
    <name>show_video::ShowVideoChannel</name>
    <message>
        <source>This frame cannot be read</source>
        <translation>Этот кадр не удаётся прочитать</translation>
    </message>
    <message>
        <source>This frame declares %1 x %2 pixels, more than a video tile shows</source>
        <translation>Кадр заявляет %1 x %2 пикселей, больше, чем показывает окно видео</translation>
    </message>
</context>
</TS>

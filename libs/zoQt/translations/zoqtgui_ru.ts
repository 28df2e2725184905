<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ZoConf::SettingsWidget</name>
    <message>
        <source>Change language/locale</source>
        <translation>Смена языка и региональных настроек</translation>
    </message>
    <message>
        <source>Pellora must be restarted to apply changes. Do you want to restart pellora?</source>
        <translation>Чтобы изменения вступили в силу, Pellora нужно перезапустить. Перезапустить Pellora?</translation>
    </message>
    <message>
        <source>Main Colors</source>
        <translation>Основные цвета</translation>
    </message>
    <message>
        <source>Indication Colors</source>
        <translation>Цвета индикации</translation>
    </message>
    <message>
        <source>Graphical Colors</source>
        <translation>Цвета диаграмм</translation>
    </message>
    <message>
        <source>Message Type Colors</source>
        <translation>Цвета типов сообщений</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Окно</translation>
    </message>
    <message>
        <source>Window Text</source>
        <translation>Текст окна</translation>
    </message>
    <message>
        <source>Main Tabs Background</source>
        <translation>Фон главных вкладок</translation>
    </message>
    <message>
        <source>Main Tabs Foreground</source>
        <translation>Текст главных вкладок</translation>
    </message>
    <message>
        <source>Button</source>
        <translation>Кнопка</translation>
    </message>
    <message>
        <source>Button Text</source>
        <translation>Текст кнопки</translation>
    </message>
    <message>
        <source>Button Icon</source>
        <translation>Значок кнопки</translation>
    </message>
    <message>
        <source>Frequently Used Button Icon</source>
        <translation>Значок частой кнопки</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>Основа</translation>
    </message>
    <message>
        <source>Alternate Base</source>
        <translation>Чередующаяся основа</translation>
    </message>
    <message>
        <source>Vertical Grid Line</source>
        <translation>Вертикальная линия сетки</translation>
    </message>
    <message>
        <source>Horizontal Grid Line</source>
        <translation>Горизонтальная линия сетки</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Forum Background</source>
        <translation>Фон форума</translation>
    </message>
    <message>
        <source>Task Background</source>
        <translation>Фон задачи</translation>
    </message>
    <message>
        <source>Current Row</source>
        <translation>Текущая строка</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Выделение</translation>
    </message>
    <message>
        <source>Active Background</source>
        <translation>Активный фон</translation>
    </message>
    <message>
        <source>Active Foreground</source>
        <translation>Активный текст</translation>
    </message>
    <message>
        <source>&apos;Good&apos; color</source>
        <translation>Цвет «хорошо»</translation>
    </message>
    <message>
        <source>&apos;Bad&apos; color</source>
        <translation>Цвет «плохо»</translation>
    </message>
    <message>
        <source>Progress Line Background</source>
        <translation>Фон полосы хода</translation>
    </message>
    <message>
        <source>Progress Line Foreground</source>
        <translation>Полоса хода</translation>
    </message>
    <message>
        <source>Progress Line Done</source>
        <translation>Выполненная часть полосы хода</translation>
    </message>
    <message>
        <source>Task Timeline</source>
        <translation>Полоса задачи</translation>
    </message>
    <message>
        <source>Event Timeline</source>
        <translation>Полоса события</translation>
    </message>
    <message>
        <source>Links Line</source>
        <translation>Линия связи</translation>
    </message>
    <message>
        <source>Non-working Time</source>
        <translation>Нерабочее время</translation>
    </message>
    <message>
        <source>Resources Underload</source>
        <translation>Недогрузка ресурсов</translation>
    </message>
    <message>
        <source>Resources Normal Load</source>
        <translation>Нормальная загрузка ресурсов</translation>
    </message>
    <message>
        <source>Resources Overload</source>
        <translation>Перегрузка ресурсов</translation>
    </message>
    <message>
        <source>Definition</source>
        <translation>Постановка</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Проверка</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Отчёт</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Заметка</translation>
    </message>
    <message>
        <source>Client Review</source>
        <translation>Проверка клиентом</translation>
    </message>
    <message>
        <source>Resource Report</source>
        <translation>Отчёт ресурса</translation>
    </message>
    <message>
        <source>New Theme</source>
        <translation>Новая тема</translation>
    </message>
    <message>
        <source>Theme Name</source>
        <translation>Название темы</translation>
    </message>
    <message>
        <source> (copy)</source>
        <translation> (копия)</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Preset name cannot be empty</source>
        <translation>Название темы не может быть пустым</translation>
    </message>
    <message>
        <source>Theme &apos;%1&apos; already exists</source>
        <translation>Тема «%1» уже существует</translation>
    </message>
    <message>
        <source>Remove Theme</source>
        <translation>Удаление темы</translation>
    </message>
    <message>
        <source>Are you sure to remove preset &apos;%1&apos; ?</source>
        <translation>Удалить тему «%1»?</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Insert/Edit link...</source>
        <translation>Вставить/изменить ссылку...</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Список</translation>
    </message>
    <message>
        <source>Ordered list</source>
        <translation>Нумерованный список</translation>
    </message>
    <message>
        <source>Increase list indent</source>
        <translation>Увеличить отступ списка</translation>
    </message>
    <message>
        <source>Decrease list indent</source>
        <translation>Уменьшить отступ списка</translation>
    </message>
    <message>
        <source>Insert horizontal line</source>
        <translation>Горизонтальная линия</translation>
    </message>
    <message>
        <source>Kb</source>
        <translation>Кб</translation>
    </message>
    <message>
        <source>Mb</source>
        <translation>Мб</translation>
    </message>
    <message>
        <source>Gb</source>
        <translation>Гб</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>байт</translation>
    </message>
    <message>
        <source>h</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>min</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>d</source>
        <translation>д</translation>
    </message>
    <message>
        <source>today </source>
        <translation>сегодня </translation>
    </message>
    <message>
        <source>tomorrow </source>
        <translation>завтра </translation>
    </message>
    <message>
        <source>yesterday </source>
        <translation>вчера </translation>
    </message>
    <message>
        <source>%1 days later</source>
        <comment>plural</comment>
        <translation>через %1 дней</translation>
    </message>
    <message>
        <source>1 day later</source>
        <comment>1</comment>
        <translation>через 1 день</translation>
    </message>
    <message>
        <source>%1 days later</source>
        <comment>[2,4]</comment>
        <translation>через %1 дня</translation>
    </message>
    <message>
        <source>%1 days later</source>
        <comment>last digit = 1</comment>
        <translation>через %1 день</translation>
    </message>
    <message>
        <source>%1 days ago</source>
        <comment>plural</comment>
        <translation>%1 дней назад</translation>
    </message>
    <message>
        <source>1 day ago</source>
        <comment>1</comment>
        <translation>1 день назад</translation>
    </message>
    <message>
        <source>%1 days ago</source>
        <comment>[2,4]</comment>
        <translation>%1 дня назад</translation>
    </message>
    <message>
        <source>%1 days ago</source>
        <comment>last digit = 1</comment>
        <translation>%1 день назад</translation>
    </message>
    <message>
        <source>DNS name or IP address is empty</source>
        <translation>DNS-имя или IP-адрес не указан</translation>
    </message>
    <message>
        <source>DNS name or IP address is incorrect.
%1 symbols are not allowed</source>
        <translation>DNS-имя или IP-адрес указан неверно.
Символы %1 недопустимы</translation>
    </message>
    <message>
        <source>Email is empty</source>
        <translation>Адрес электронной почты не указан</translation>
    </message>
    <message>
        <source>Email address is incorrect</source>
        <translation>Адрес электронной почты указан неверно</translation>
    </message>
    <message>
        <source>Login is empty</source>
        <translation>Логин не указан</translation>
    </message>
    <message>
        <source>Login is incorrect</source>
        <translation>Логин указан неверно</translation>
    </message>
    <message>
        <source>Name is empty</source>
        <translation>Имя не указано</translation>
    </message>
    <message>
        <source>%1 - Name is incorrect.
%2 symbols are not allowed and name cannot begin or end with a dot.</source>
        <translation>%1 — недопустимое имя.
Символы %2 недопустимы, и имя не может начинаться или заканчиваться точкой.</translation>
    </message>
    <message>
        <source>Universe name is empty</source>
        <translation>Имя вселенной не указано</translation>
    </message>
    <message>
        <source>Universe name is incorrect.
Only letters, digits, space, %1 and &quot;.&quot; are allowed</source>
        <translation>Имя вселенной указано неверно.
Допустимы только буквы, цифры, пробел, %1 и &quot;.&quot;</translation>
    </message>
    <message>
        <source>Register protocol script file not found!</source>
        <translation>Файл сценария регистрации протокола не найден!</translation>
    </message>
</context>
<context>
    <name>ZoPrivate::ZoQApplication_p</name>
    <message>
        <source>Restart script file not found!</source>
        <translation>Файл сценария перезапуска не найден!</translation>
    </message>
</context>
<context>
    <name>ZoQDialogForm</name>
    <message>
        <source>Dialog</source>
        <translation>Диалог</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ок</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Roll back</source>
        <translation>Откатить</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
</context>
<context>
    <name>ZoQDialog</name>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 уже существует.
Заменить его?</translation>
    </message>
</context>
<context>
    <name>ZoDialogContainer</name>
    <message>
        <source>Ok</source>
        <translation>Ок</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>ZoAttachable</name>
    <message>
        <source>Add files</source>
        <translation>Добавление файлов</translation>
    </message>
    <message>
        <source>%1 file is empty.</source>
        <translation>Файл %1 пуст.</translation>
    </message>
    <message>
        <source>Some files are empty.</source>
        <translation>Некоторые файлы пусты.</translation>
    </message>
    <message>
        <source>You can not attach empty files. This files are are skipped.</source>
        <translation>Пустые файлы нельзя прикрепить. Эти файлы пропущены.</translation>
    </message>
    <message>
        <source>Empty files</source>
        <translation>Пустые файлы</translation>
    </message>
</context>
<context>
    <name>ZoWInsertLink</name>
    <message>
        <source>Insert link</source>
        <translation>Вставить ссылку</translation>
    </message>
    <message>
        <source>Edit link</source>
        <translation>Изменить ссылку</translation>
    </message>
    <message>
        <source>custom</source>
        <translation>другая</translation>
    </message>
</context>
<context>
    <name>ZoWInsertLinkForm</name>
    <message>
        <source>Display text</source>
        <translation>Текст ссылки</translation>
    </message>
</context>
<context>
    <name>ZoQScissorsDialog</name>
    <message>
        <source>ESC to cancel
SPACE to capture current screen
ENTER to capture entire desktop</source>
        <translation>ESC — отмена
ПРОБЕЛ — снимок текущего экрана
ENTER — снимок всего рабочего стола</translation>
    </message>
</context>
<context>
    <name>ZoDBox</name>
    <message>
        <source>Ok</source>
        <translation>Ок</translation>
    </message>
</context>
<context>
    <name>ZoDActionForm</name>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Perform in the future :</source>
        <translation>В дальнейшем :</translation>
    </message>
    <message>
        <source>Action name</source>
        <translation>Название действия</translation>
    </message>
    <message>
        <source>Always ask me</source>
        <translation>Всегда спрашивать</translation>
    </message>
    <message>
        <source>Do nothing</source>
        <translation>Ничего не делать</translation>
    </message>
</context>
<context>
    <name>ZoTabWidget</name>
    <message>
        <source>Hide tab names</source>
        <translation>Скрыть названия вкладок</translation>
    </message>
    <message>
        <source>Show tab names</source>
        <translation>Показать названия вкладок</translation>
    </message>
</context>
<context>
    <name>ZoWidgetCommander</name>
    <message>
        <source>CrossPanel</source>
        <translation>Перекрёстно</translation>
    </message>
    <message>
        <source>Cross Panel</source>
        <translation>Обменять панели</translation>
    </message>
</context>
<context>
    <name>StylePopupExchange</name>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
</context>
<context>
    <name>ZoQTextEdit</name>
    <message>
        <source>Bold</source>
        <translation>Полужирный</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Курсив</translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation>Зачёркнутый</translation>
    </message>
    <message>
        <source>Quote</source>
        <translation>Цитата</translation>
    </message>
    <message>
        <source>Inline code</source>
        <translation>Код в строке</translation>
    </message>
    <message>
        <source>Code block</source>
        <translation>Блок кода</translation>
    </message>
    <message>
        <source>Insert image...</source>
        <translation>Вставить изображение...</translation>
    </message>
    <message>
        <source>Add user</source>
        <translation>Упомянуть пользователя</translation>
    </message>
    <message>
        <source>Paragraph</source>
        <translation>Абзац</translation>
    </message>
    <message>
        <source>Heading 1</source>
        <translation>Заголовок 1</translation>
    </message>
    <message>
        <source>Heading 2</source>
        <translation>Заголовок 2</translation>
    </message>
    <message>
        <source>Heading 3</source>
        <translation>Заголовок 3</translation>
    </message>
    <message>
        <source>Heading 4</source>
        <translation>Заголовок 4</translation>
    </message>
    <message>
        <source>Heading 5</source>
        <translation>Заголовок 5</translation>
    </message>
    <message>
        <source>Heading 6</source>
        <translation>Заголовок 6</translation>
    </message>
    <message>
        <source>Select image(s)</source>
        <translation>Выберите изображения</translation>
    </message>
</context>
<context>
    <name>WebTextEdit</name>
    <message>
        <source>Enable spell check</source>
        <translation>Проверять орфографию</translation>
    </message>
    <message>
        <source>Spell check languages</source>
        <translation>Языки проверки орфографии</translation>
    </message>
    <message>
        <source>More languages</source>
        <translation>Другие языки</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Вставить</translation>
    </message>
    <message>
        <source>Paste as plain text</source>
        <translation>Вставить как простой текст</translation>
    </message>
</context>
<context>
    <name>TranslatorSettings</name>
    <message>
        <source>Online Translator Settings</source>
        <translation>Настройки онлайн-переводчика</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Автоматически</translation>
    </message>
</context>
<context>
    <name>TranslatorSettingsForm</name>
    <message>
        <source>Translator</source>
        <translation>Переводчик</translation>
    </message>
    <message>
        <source>Source Language</source>
        <translation>Исходный язык</translation>
    </message>
    <message>
        <source>Translator Language</source>
        <translation>Язык перевода</translation>
    </message>
    <message>
        <source>Always show dialog</source>
        <translation>Всегда показывать этот диалог</translation>
    </message>
    <message>
        <source>Don&apos;t show dialog again</source>
        <translation>Больше не показывать этот диалог</translation>
    </message>
</context>
<context>
    <name>LocaleSettings</name>
    <message>
        <source>Locale Settings</source>
        <translation>Региональные настройки</translation>
    </message>
    <message>
        <source>Gregorian</source>
        <translation>Григорианский</translation>
    </message>
    <message>
        <source>Julian</source>
        <translation>Юлианский</translation>
    </message>
    <message>
        <source>Milankovic</source>
        <translation>Новоюлианский (Миланковича)</translation>
    </message>
    <message>
        <source>Jalali</source>
        <translation>Солнечная хиджра (Джалали)</translation>
    </message>
    <message>
        <source>IslamicCivil</source>
        <translation>Исламский гражданский</translation>
    </message>
</context>
<context>
    <name>LocaleSettingsForm</name>
    <message>
        <source>Translator</source>
        <translation>Переводчик</translation>
    </message>
    <message>
        <source>Use OS locale</source>
        <translation>Региональные настройки системы</translation>
    </message>
    <message>
        <source>Calendar Settings</source>
        <translation>Календарь</translation>
    </message>
</context>
<context>
    <name>SettingsWidgetForm</name>
    <message>
        <source>Styles</source>
        <translation>Стили</translation>
    </message>
    <message>
        <source>GUI Language</source>
        <translation>Язык интерфейса</translation>
    </message>
    <message>
        <source>Locale...</source>
        <translation>Регион...</translation>
    </message>
    <message>
        <source>Application scale</source>
        <translation>Масштаб приложения</translation>
    </message>
    <message>
        <source>Brand</source>
        <translation>Бренд</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Шрифт</translation>
    </message>
    <message>
        <source>Settings Preset</source>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Add ...</source>
        <translation>Добавить...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Simple Palette</source>
        <translation>Простая палитра</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
</context>
</TS>

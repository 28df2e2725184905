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
</context>
<context>
    <name>QObject</name>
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
</TS>

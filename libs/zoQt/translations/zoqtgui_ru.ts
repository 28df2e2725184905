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
</TS>

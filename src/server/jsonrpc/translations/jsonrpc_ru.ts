<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>%1 </source>
        <translation>%1 </translation>
    </message>
    <message>
        <source>
Url: %2.</source>
        <translation>
Адрес: %2.</translation>
    </message>
    <message>
        <source> Details: %1</source>
        <translation> Подробности: %1</translation>
    </message>
    <message>
        <source>
Url %2.</source>
        <translation>
Адрес %2.</translation>
    </message>
    <message>
        <source>User login or password is invalid</source>
        <translation>Неверный логин или пароль</translation>
    </message>
    <message>
        <source>Relogin using your credentials</source>
        <translation>Войдите снова со своими учётными данными</translation>
    </message>
    <message>
        <source>Server is not valid</source>
        <translation>Сервер указан неверно</translation>
    </message>
    <message>
        <source>Session id is not valid</source>
        <translation>Неверный идентификатор сеанса</translation>
    </message>
    <message>
        <source>HBQ Server wasn't found trying to restart session</source>
        <translation>При перезапуске сеанса не найден сервер HBQ</translation>
    </message>
    <message>
        <source>Active user servers not found</source>
        <translation>Активные серверы пользователя не найдены</translation>
    </message>
    <message>
        <source>Server wasn't found trying to resolve download url</source>
        <translation>При получении адреса загрузки не найден сервер</translation>
    </message>
    <message>
        <source>Server wasn't found trying to update session key</source>
        <translation>При обновлении ключа сеанса не найден сервер</translation>
    </message>
    <message>
        <source>Query is not finished yet.</source>
        <translation>Запрос ещё не завершён.</translation>
    </message>
    <message>
        <source>rpc::%1 %2</source>
        <translation>rpc::%1 %2</translation>
    </message>
    <message>
        <source>Network unreachable</source>
        <translation>Сеть недоступна</translation>
    </message>
    <message>
        <source>Result::type: Column index out of range</source>
        <translation>Result::type: номер столбца вне диапазона</translation>
    </message>
</context>
</TS>

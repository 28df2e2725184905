<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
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
URL: %2。</translation>
    </message>
    <message>
        <source> Details: %1</source>
        <translation> 詳細: %1</translation>
    </message>
    <message>
        <source>
Url %2.</source>
        <translation>
URL %2。</translation>
    </message>
    <message>
        <source>User login or password is invalid</source>
        <translation>ユーザーのログインまたはパスワードが正しくありません</translation>
    </message>
    <message>
        <source>Relogin using your credentials</source>
        <translation>資格情報を使って再度ログインしてください</translation>
    </message>
    <message>
        <source>Server is not valid</source>
        <translation>サーバーが正しくありません</translation>
    </message>
    <message>
        <source>Session id is not valid</source>
        <translation>セッション ID が正しくありません</translation>
    </message>
    <message>
        <source>HBQ Server wasn't found trying to restart session</source>
        <translation>セッションの再開中に HBQ サーバーが見つかりませんでした</translation>
    </message>
    <message>
        <source>Active user servers not found</source>
        <translation>ユーザーのアクティブなサーバーが見つかりません</translation>
    </message>
    <message>
        <source>Server wasn't found trying to resolve download url</source>
        <translation>ダウンロード URL の解決中にサーバーが見つかりませんでした</translation>
    </message>
    <message>
        <source>Server wasn't found trying to update session key</source>
        <translation>セッションキーの更新中にサーバーが見つかりませんでした</translation>
    </message>
    <message>
        <source>Query is not finished yet.</source>
        <translation>クエリはまだ終了していません。</translation>
    </message>
    <message>
        <source>rpc::%1 %2</source>
        <translation>rpc::%1 %2</translation>
    </message>
    <message>
        <source>Network unreachable</source>
        <translation>ネットワークに到達できません</translation>
    </message>
    <message>
        <source>Result::type: Column index out of range</source>
        <translation>Result::type: 列番号が範囲外です</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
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
URL: %2.</translation>
    </message>
    <message>
        <source> Details: %1</source>
        <translation> 세부 정보: %1</translation>
    </message>
    <message>
        <source>
Url %2.</source>
        <translation>
URL %2.</translation>
    </message>
    <message>
        <source>User login or password is invalid</source>
        <translation>사용자 로그인 또는 비밀번호가 올바르지 않습니다</translation>
    </message>
    <message>
        <source>Relogin using your credentials</source>
        <translation>자격 증명으로 다시 로그인하십시오</translation>
    </message>
    <message>
        <source>Server is not valid</source>
        <translation>서버가 올바르지 않습니다</translation>
    </message>
    <message>
        <source>Session id is not valid</source>
        <translation>세션 ID가 올바르지 않습니다</translation>
    </message>
    <message>
        <source>HBQ Server wasn't found trying to restart session</source>
        <translation>세션을 다시 시작하는 중 HBQ 서버를 찾지 못했습니다</translation>
    </message>
    <message>
        <source>Active user servers not found</source>
        <translation>사용자의 활성 서버를 찾을 수 없습니다</translation>
    </message>
    <message>
        <source>Server wasn't found trying to resolve download url</source>
        <translation>다운로드 URL을 확인하는 중 서버를 찾지 못했습니다</translation>
    </message>
    <message>
        <source>Server wasn't found trying to update session key</source>
        <translation>세션 키를 갱신하는 중 서버를 찾지 못했습니다</translation>
    </message>
    <message>
        <source>Query is not finished yet.</source>
        <translation>쿼리가 아직 끝나지 않았습니다.</translation>
    </message>
    <message>
        <source>rpc::%1 %2</source>
        <translation>rpc::%1 %2</translation>
    </message>
    <message>
        <source>Network unreachable</source>
        <translation>네트워크에 연결할 수 없습니다</translation>
    </message>
    <message>
        <source>Result::type: Column index out of range</source>
        <translation>Result::type: 열 번호가 범위를 벗어났습니다</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
地址：%2。</translation>
    </message>
    <message>
        <source> Details: %1</source>
        <translation> 详情：%1</translation>
    </message>
    <message>
        <source>
Url %2.</source>
        <translation>
地址 %2。</translation>
    </message>
    <message>
        <source>User login or password is invalid</source>
        <translation>用户登录名或密码无效</translation>
    </message>
    <message>
        <source>Relogin using your credentials</source>
        <translation>请使用您的凭据重新登录</translation>
    </message>
    <message>
        <source>Server is not valid</source>
        <translation>服务器无效</translation>
    </message>
    <message>
        <source>Session id is not valid</source>
        <translation>会话 ID 无效</translation>
    </message>
    <message>
        <source>HBQ Server wasn't found trying to restart session</source>
        <translation>重新启动会话时未找到 HBQ 服务器</translation>
    </message>
    <message>
        <source>Active user servers not found</source>
        <translation>未找到用户的活动服务器</translation>
    </message>
    <message>
        <source>Server wasn't found trying to resolve download url</source>
        <translation>解析下载地址时未找到服务器</translation>
    </message>
    <message>
        <source>Server wasn't found trying to update session key</source>
        <translation>更新会话密钥时未找到服务器</translation>
    </message>
    <message>
        <source>Query is not finished yet.</source>
        <translation>查询尚未完成。</translation>
    </message>
    <message>
        <source>rpc::%1 %2</source>
        <translation>rpc::%1 %2</translation>
    </message>
    <message>
        <source>Network unreachable</source>
        <translation>网络不可达</translation>
    </message>
    <message>
        <source>Result::type: Column index out of range</source>
        <translation>Result::type: 列索引超出范围</translation>
    </message>
</context>
</TS>

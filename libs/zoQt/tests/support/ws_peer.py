#!/usr/bin/env python3
"""A local web page's end of the command channel, for the channel tests.

    ws_peer.py <address> <origin or ->

Connects to the address (with that Origin header; "-" sends none) and prints "open", or
"refused <reason>" when the handshake fails. Then it follows the commands on its standard
input, one a line:

    send <text>       sends the text as one text message
    recv [seconds]    waits for one message and prints "msg <text>", "timeout", or
                      "closed <code>" when the server closed the connection
    close             closes the connection and ends (as does the end of its input)
"""
import asyncio
import sys

import websockets


async def main(address, origin):
    try:
        socket = await websockets.connect(address, origin=None if origin == "-" else origin, open_timeout=20)
    except Exception as error:  # the test reads the reason
        print("refused", type(error).__name__, flush=True)
        return
    print("open", flush=True)
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            await socket.close()
            break
        command, _, argument = line.rstrip("\n").partition(" ")
        if command == "send":
            try:
                await socket.send(argument)
            except websockets.ConnectionClosed as closed:
                print("closed", closed.code, flush=True)
        elif command == "recv":
            try:
                message = await asyncio.wait_for(socket.recv(), float(argument or 20))
                print("msg", message, flush=True)
            except asyncio.TimeoutError:
                print("timeout", flush=True)
            except websockets.ConnectionClosed as closed:
                print("closed", closed.code, flush=True)
        elif command == "close":
            await socket.close()
            print("bye", flush=True)
            break


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))

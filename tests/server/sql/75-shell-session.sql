-- The storage sites of the user's universes (417, 418 "siteList"): the registry's sites model,
-- which the reload after every login asks for with the other shared models. Columns: the
-- site's name, its owner (1, user), the site (2), its address and LAN address, the universe
-- (5, "unid"), the storage key, the client certificate, the project, whether it takes uploads
-- and the storage service's "host:port" (10).
create function "siteList"()
returns table(name text, owner bigint, uid bigint, dns text, localaddr text, unid integer,
              storage_key text, ssl_client_cert text, project_id bigint, upload boolean, address text)
language sql stable as $$
    select s.name, null::bigint, s.id, s.dns, s.localaddr, p.universe_id::integer, s.storage_key,
           s.ssl_client_cert, s.project_id, s.upload, s.dns
      from storage_sites s
      join projects p on p.id = s.project_id
      join universe_users uu on uu.universe_id = p.universe_id and uu.user_id = get_usid()
     order by s.id
$$;

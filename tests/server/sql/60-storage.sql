-- The file storage's entries: the storage sites of a project for downloads (402) and
-- uploads (403) with the columns the client reads from them, a message's new text (606)
-- and the description of an attachment's file (705). Tests add their sites as the
-- superuser, each for a project of its own.

create table storage_sites (
    id               bigint primary key default nextval('demo_ids'),
    project_id       bigint not null references projects,
    name             text not null,
    dns              text not null,
    localaddr        text not null default '',
    storage_key      text not null default '',
    ssl_client_cert  text not null default '',
    upload           boolean not null default true
);

create function srv_storage_sites(project bigint, uploads boolean)
returns table(project_id bigint, uid bigint, name text, dns text, localaddr text, storage_key text,
              ssl_client_cert text)
language sql stable as $$
    select s.project_id, s.id, s.name, s.dns, s.localaddr, s.storage_key, s.ssl_client_cert
      from storage_sites s
     where s.project_id = project and (not uploads or s.upload)
     order by s.id;
$$;

create function "siteDownloadList_00"(project bigint)
returns table(project_id bigint, uid bigint, name text, dns text, localaddr text, storage_key text,
              ssl_client_cert text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select * from srv_storage_sites(project, false);
end $$;

create function "siteUploadList_00"(project bigint)
returns table(project_id bigint, uid bigint, name text, dns text, localaddr text, storage_key text,
              ssl_client_cert text)
language plpgsql stable as $$
begin
    perform get_usid();
    return query select * from srv_storage_sites(project, true);
end $$;

-- 606: a message's text replaced; the third value is the client's extra value, kept as given.
create function "eventSetText"(message bigint, new_text text, extra integer)
returns bigint
language plpgsql volatile as $$
begin
    perform get_usid();
    update messages set body = new_text where id = message;
    return message;
end $$;

-- 705: the description of one file of an attachment; the null values leave the others.
create function "updateAttachment_00"(message bigint, group_no integer, kind integer, flag smallint,
                                      new_name character varying, new_size bigint, new_hash character varying,
                                      new_body character varying)
returns integer
language plpgsql volatile as $$
declare
    changed integer;
begin
    perform get_usid();
    update attachments a
       set name = coalesce(new_name, a.name), size = coalesce(new_size, a.size), hash = coalesce(new_hash, a.hash),
           flags = coalesce(flag, a.flags), body = coalesce(new_body, a.body)
     where a.message_id = message and a.group_id = group_no and a.tag_type = kind;
    get diagnostics changed = row_count;
    if changed = 0 then
        insert into attachments(message_id, group_id, tag_type, name, body)
            values (message, group_no, kind, coalesce(new_name, ''), coalesce(new_body, ''));
        changed := 1;
    end if;
    return changed;
end $$;

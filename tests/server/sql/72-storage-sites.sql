-- The program's update check reads two more columns of a release: the description shown
-- with the offer (4) and the storage site that holds the package (5). The columns before
-- them stay as they were, so the readers of the first four see no change.
alter table releases add column description text not null default '';
alter table releases add column site text not null default '';

drop function "_release_latest"(integer, timestamp);
create function "_release_latest"(kind integer, after timestamp)
returns table(id bigint, kind integer, hash text, released text, description text, site text)
language sql stable as $$
    select r.id, r.kind, r.hash, to_char(r.released, 'YYYY-MM-DD"T"HH24:MI:SS.MS'), r.description, r.site
      from releases r
     where r.kind = "_release_latest".kind and r.released > "_release_latest".after
       and (r.for_user is null or r.for_user = get_usid())
     order by r.released desc limit 1
$$;

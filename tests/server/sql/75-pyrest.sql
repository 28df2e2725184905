-- A universe of the demo account's own in the database it is called in, for tests of the
-- plug-in data API with two clusters: its id lies apart from the seeded universes, and its
-- projects and tasks are numbered from 7.5e9 on and its two user tags (types 5 and 6) as
-- universe * 1000 + 6 and + 7, apart from the other database's, so the session can tell
-- which cluster each belongs to. The demo account may do everything there. Returns the id
-- of a new task in the universe.
create function ctl_pyrest_cluster_task(universe bigint) returns bigint
language plpgsql volatile as $$
declare
    demo bigint := (select id from users where login = 'demo');
    project bigint;
    task bigint := 7500000000 + nextval('demo_ids');
begin
    insert into universes(id, name) values (universe, 'Plug-in cluster ' || universe) on conflict do nothing;
    insert into universe_users(universe_id, user_id, rights) values (universe, demo, -1) on conflict do nothing;
    select min(id) into project from projects where universe_id = universe;
    if project is null then
        project := 7500000000 + nextval('demo_ids');
        insert into projects(id, universe_id, name) values (project, universe, 'Plug-in cluster work');
    end if;
    insert into tasks(id, project_id, name, author_id) values (task, project, 'Cluster task ' || task, demo);
    insert into tag_schemas(id, universe_id, name, value_type) values
        (universe * 1000 + 6, universe, 'Cluster owner', 5), (universe * 1000 + 7, universe, 'Cluster helpers', 6)
        on conflict do nothing;
    return task;
end $$;
